/*
 * Checks the errno mapping against one list written by hand, used in two ways: each listed pair is
 * looked up directly, then the list becomes a map and a whole range of integers is swept, so that
 * unlisted numbers are held to UNKNOWN too. A last test checks how the caller's message and the
 * system's text are joined. Changing a mapping means changing the list here as well as the switch
 * it mirrors, and the sweep's expected size if a count changes.
 */
#include <errno.h>
#include <string.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/status/status.h"

namespace {

using zelk::StatusCode;

// The mapping written out by errno name (the C library's <errno.h> gives
// the numbers): every name listed for a code, and the values that must read
// UNKNOWN.
struct ErrnoName {
  int value;
  const char* name;
};
// Yields the number and its spelling together: #name is not macro-expanded, so a failure prints
// "ENOENT" beside the value 2.
#define E(name) \
  { name, #name }

struct Group {
  StatusCode code;
  std::vector<ErrnoName> names;
};

// Built on the first call and deliberately not deleted, so the returned reference stays valid
// until the process ends and no destructor runs at exit.
const std::vector<Group>& Groups() {
  static const auto* groups = new std::vector<Group>{
      {StatusCode::kOk, {{0, "0"}}},
      {StatusCode::kCancelled, {E(ECANCELED)}},
      {StatusCode::kInvalidArgument,
       {E(E2BIG), E(EFAULT), E(EINVAL), E(ENOTTY), E(ESPIPE), E(EDOM), E(ENAMETOOLONG), E(EILSEQ),
        E(ENOTSOCK), E(EDESTADDRREQ), E(EPROTOTYPE), E(ENOPROTOOPT)}},
      {StatusCode::kDeadlineExceeded, {E(ETIMEDOUT)}},
      {StatusCode::kNotFound, {E(ENOENT), E(ESRCH), E(ENXIO), E(ENODEV), E(ENOMEDIUM)}},
      {StatusCode::kAlreadyExists, {E(EEXIST), E(ENOTUNIQ), E(EADDRNOTAVAIL), E(EALREADY)}},
      {StatusCode::kPermissionDenied, {E(EPERM), E(EACCES), E(EROFS), E(ENOKEY)}},
      {StatusCode::kResourceExhausted,
       {E(ENOMEM), E(ENFILE), E(EMFILE), E(ENOSPC), E(EMLINK), E(EUSERS), E(ENOBUFS), E(EDQUOT)}},
      {StatusCode::kFailedPrecondition,
       {E(EBADF), E(ECHILD), E(ENOTBLK), E(EBUSY), E(ENOTDIR), E(EISDIR), E(ETXTBSY), E(EPIPE),
        E(ENOTEMPTY), E(EUNATCH), E(EBADFD), E(EADDRINUSE), E(EISCONN), E(ENOTCONN), E(ESHUTDOWN),
        E(EISNAM)}},
      {StatusCode::kAborted, {E(EDEADLK), E(ESTALE)}},
      {StatusCode::kOutOfRange, {E(EFBIG), E(ERANGE), E(ECHRNG), E(EOVERFLOW)}},
      {StatusCode::kUnimplemented,
       {E(EXDEV), E(ENOSYS), E(ENOPKG), E(EPROTONOSUPPORT), E(ESOCKTNOSUPPORT), E(EOPNOTSUPP),
        E(EPFNOSUPPORT), E(EAFNOSUPPORT)}},
      {StatusCode::kUnavailable,
       {E(EINTR), E(EAGAIN), E(ENOLCK), E(ENONET), E(ENOLINK), E(ECOMM), E(ENETDOWN),
        E(ENETUNREACH), E(ENETRESET), E(ECONNABORTED), E(ECONNRESET), E(ECONNREFUSED), E(EHOSTDOWN),
        E(EHOSTUNREACH)}},
      // Named among the rest, which all read UNKNOWN.
      {StatusCode::kUnknown,
       {E(EIO),
        E(ENOEXEC),
        E(ELOOP),
        E(ENOMSG),
        E(EPROTO),
        E(EBADMSG),
        E(EMSGSIZE),
        E(EINPROGRESS),
        E(EREMOTEIO),
        {41, "41"},
        {58, "58"},
        // Beyond the table.
        E(EKEYEXPIRED),
        E(EOWNERDEAD),
        E(ENOTRECOVERABLE),
        E(ERFKILL),
        E(EHWPOISON),
        {-1, "-1"},
        {200, "200"},
        {INT_MIN, "INT_MIN"},
        {INT_MAX, "INT_MAX"}}},
  };
  return *groups;
}
#undef E

TEST(ErrnoToStatusCode, EveryListedName) {
  for (const Group& group : Groups()) {
    for (const ErrnoName& e : group.names) {
      EXPECT_EQ(zelk::ErrnoToStatusCode(e.value), group.code) << e.name << " = " << e.value;
    }
  }
  // Aliases of listed names.
  EXPECT_EQ(zelk::ErrnoToStatusCode(EWOULDBLOCK), StatusCode::kUnavailable);
  // Holds only where EDEADLOCK has the same number as EDEADLK, the name that the table lists.
  EXPECT_EQ(zelk::ErrnoToStatusCode(EDEADLOCK), StatusCode::kAborted);
  EXPECT_EQ(zelk::ErrnoToStatusCode(ENOTSUP), StatusCode::kUnimplemented);
}

TEST(ErrnoToStatusCode, SweepAgainstTheNameTable) {
  // Everything from -1 to 140: the listed names give their code, every
  // other value UNKNOWN.
  std::map<int, StatusCode> expected;
  for (const Group& group : Groups()) {
    // Left out of the map because a missing key already means UNKNOWN below. This also keeps
    // values such as INT_MAX away from the upper-bound check at the end.
    if (group.code == StatusCode::kUnknown) continue;
    for (const ErrnoName& e : group.names) {
      // emplace refuses a key that is present, so a number listed under two codes, or twice under
      // one, stops the test here instead of hiding the later entry.
      ASSERT_TRUE(expected.emplace(e.value, group.code).second) << e.name << " listed twice";
    }
  }
  // One term for each group other than UNKNOWN, in list order, 80 in total. A name dropped from
  // the list would otherwise just be expected to read UNKNOWN. The 1u makes the sum unsigned, to
  // match size().
  ASSERT_EQ(expected.size(), 1u + 1 + 12 + 1 + 5 + 4 + 4 + 8 + 16 + 2 + 4 + 8 + 14);
  for (int e = -1; e <= 140; ++e) {
    const auto it = expected.find(e);
    const StatusCode want = it == expected.end() ? StatusCode::kUnknown : it->second;
    EXPECT_EQ(zelk::ErrnoToStatusCode(e), want) << e;
  }
  // The table covers Linux's numbers 0 ... 126 only.
  for (const auto& [value, code] : expected) EXPECT_LE(value, 126) << value;
}

TEST(ErrnoToStatus, CodeAndSystemText) {
  // 126 and 127 lie on either side of the table's end. Past it the code is UNKNOWN, yet the
  // message must still carry the system's text for that number.
  for (int e : {0, ENOENT, EAGAIN, EIO, EINVAL, 126, 127, 133, 200, -1}) {
    const zelk::Status s = zelk::ErrnoToStatus(e, "open /x");
    EXPECT_EQ(s.code(), zelk::ErrnoToStatusCode(e)) << e;
    // An OK status drops its message, so there is no joined text to compare.
    if (e == 0) {
      EXPECT_TRUE(s.ok());
      EXPECT_EQ(s.message(), "");
      continue;
    }
    // The GNU form may return a string of its own and leave buf untouched, so its return value has
    // to be used; the XSI form returns an int, so there the text is read from buf.
    char buf[256] = "";
    // glibc's strerror_r returns the text (GNU form); the XSI form fills buf.
#if defined(__GLIBC__)
    const std::string text = strerror_r(e, buf, sizeof(buf));
#else
    strerror_r(e, buf, sizeof(buf));
    const std::string text = buf;
#endif
    EXPECT_EQ(s.message(), "open /x: " + text) << e;
  }
  const zelk::Status enoent = zelk::ErrnoToStatus(ENOENT, "m");
  EXPECT_TRUE(zelk::IsNotFound(enoent));
  EXPECT_EQ(enoent.message(), "m: No such file or directory");
  // Compares only the separator, which must remain after an empty message, and so does not depend
  // on the wording for EAGAIN.
  EXPECT_EQ(zelk::ErrnoToStatus(EAGAIN, "").message().substr(0, 2), ": ");
}

}  // namespace
