// ErrnoToStatusCode and ErrnoToStatus: Linux errno values to canonical codes.
//
// Values 0 ... 126 index a table built at compile time from the errno names;
// every value that the table does not name, and every value outside it
// (negative ones too), is UNKNOWN.

#include <errno.h>

#include <array>

#include "zelk/base/internal/strerror.h"
#include "zelk/status/status.h"
#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN

namespace {

// One more than the highest index, 126. A case added to MapErrno for 127 or above has no effect
// until this grows, because ErrnoToStatusCode rejects such values before it reads the table.
constexpr int kErrnoTableSize = 127;

// Runs only while the table is built. On Linux some errno names share a number, such as
// EWOULDBLOCK with EAGAIN and ENOTSUP with EOPNOTSUPP. One name stands for both here, since a
// second label with the same value would not compile.
constexpr StatusCode MapErrno(int e) {
  switch (e) {
    case 0:
      return StatusCode::kOk;
    case ECANCELED:
      return StatusCode::kCancelled;
    case E2BIG:
    case EFAULT:
    case EINVAL:
    case ENOTTY:
    case ESPIPE:
    case EDOM:
    case ENAMETOOLONG:
    case EILSEQ:
    case ENOTSOCK:
    case EDESTADDRREQ:
    case EPROTOTYPE:
    case ENOPROTOOPT:
      return StatusCode::kInvalidArgument;
    case ETIMEDOUT:
      return StatusCode::kDeadlineExceeded;
    case ENOENT:
    case ESRCH:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return StatusCode::kNotFound;
    case EEXIST:
    case ENOTUNIQ:
    case EADDRNOTAVAIL:
    case EALREADY:
      return StatusCode::kAlreadyExists;
    case EPERM:
    case EACCES:
    case EROFS:
    case ENOKEY:
      return StatusCode::kPermissionDenied;
    case ENOMEM:
    case ENFILE:
    case EMFILE:
    case ENOSPC:
    case EMLINK:
    case EUSERS:
    case ENOBUFS:
    case EDQUOT:
      return StatusCode::kResourceExhausted;
    case EBADF:
    case ECHILD:
    case ENOTBLK:
    case EBUSY:
    case ENOTDIR:
    case EISDIR:
    case ETXTBSY:
    case EPIPE:
    case ENOTEMPTY:
    case EUNATCH:
    case EBADFD:
    case EADDRINUSE:
    case EISCONN:
    case ENOTCONN:
    case ESHUTDOWN:
    case EISNAM:
      return StatusCode::kFailedPrecondition;
    case EDEADLK:
    case ESTALE:
      return StatusCode::kAborted;
    case EFBIG:
    case ERANGE:
    case ECHRNG:
    case EOVERFLOW:
      return StatusCode::kOutOfRange;
    case EXDEV:
    case ENOSYS:
    case ENOPKG:
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
    case EOPNOTSUPP:
    case EPFNOSUPPORT:
    case EAFNOSUPPORT:
      return StatusCode::kUnimplemented;
    case EINTR:
    case EAGAIN:
    case ENOLCK:
    case ENONET:
    case ENOLINK:
    case ECOMM:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return StatusCode::kUnavailable;
    default:
      return StatusCode::kUnknown;
  }
}

// Calls MapErrno for every index, so numbers without a name, such as 41, take its default and hold
// kUnknown rather than the zero value that table{} starts with.
constexpr std::array<StatusCode, kErrnoTableSize> MakeErrnoTable() {
  std::array<StatusCode, kErrnoTableSize> table{};
  for (int e = 0; e < kErrnoTableSize; ++e) table[e] = MapErrno(e);
  return table;
}

constexpr std::array<StatusCode, kErrnoTableSize> kErrnoTable = MakeErrnoTable();

}  // namespace

// The range check must come before the lookup: -1 or 127 would index outside the array, while 126
// reads its last slot.
StatusCode ErrnoToStatusCode(int errno_value) {
  if (errno_value < 0 || errno_value >= kErrnoTableSize) {
    return StatusCode::kUnknown;
  }
  return kErrnoTable[errno_value];
}

// The text is the caller's message, a colon and space, then the system's description: ENOENT with
// "m" gives "m: No such file or directory". The separator stays when message is empty. For 0 the
// text is still built, but the resulting OK status carries no message.
Status ErrnoToStatus(int errno_value, std::string_view message) {
  return Status(ErrnoToStatusCode(errno_value),
                StrCat(message, ": ", base_internal::StrError(errno_value)));
}

ZELK_NAMESPACE_END
