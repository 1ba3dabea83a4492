// The payload printer: installed once per process, so in a program of its own.

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "zelk/status/internal/status_internal.h"
#include "zelk/status/internal/status_payload_printer.h"
#include "zelk/status/status.h"
#include "zelk/strings/cord.h"

namespace {

using zelk::Cord;
using zelk::status_internal::GetStatusPayloadPrinter;
using zelk::status_internal::SetStatusPayloadPrinter;

std::optional<std::string> PrintKnown(std::string_view type_url, const Cord& payload) {
  if (type_url != "known") return std::nullopt;
  return "<" + std::string(payload) + ">";
}
std::optional<std::string> PrintEverything(std::string_view, const Cord&) {
  return std::string("second printer");
}

TEST(StatusPayloadPrinter, FirstInstallWins) {
  zelk::Status s = zelk::UnknownError("u");
  s.SetPayload("known", Cord("\x01"));
  EXPECT_EQ(GetStatusPayloadPrinter(), nullptr);
  EXPECT_EQ(s.ToString(), "UNKNOWN: u [known='\\x01']");

  SetStatusPayloadPrinter(nullptr);  // null installs nothing
  EXPECT_EQ(GetStatusPayloadPrinter(), nullptr);
  SetStatusPayloadPrinter(PrintKnown);
  EXPECT_EQ(GetStatusPayloadPrinter(), PrintKnown);
  SetStatusPayloadPrinter(PrintEverything);
  EXPECT_EQ(GetStatusPayloadPrinter(), PrintKnown);

  EXPECT_EQ(s.ToString(), "UNKNOWN: u [known='<\x01>']");
  // A type the printer declines prints in the default form.
  zelk::Status other = zelk::UnknownError("");
  other.SetPayload("other", Cord("\x02z"));
  EXPECT_EQ(other.ToString(), "UNKNOWN:  [other='\\x02z']");
  // The check-failure text and the stream use every mode bit.
  EXPECT_STREQ(zelk::status_internal::MakeCheckFailString(&s, "p"),
               "p (UNKNOWN: u [known='<\x01>'])");
}

}  // namespace
