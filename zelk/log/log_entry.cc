/*
 * Renders a LogEntry as multi-line text for debugging. PrintTo writes the plain fields first, then
 * the whole text buffer once, escaped, with a ruler line under it for each text view, and last the
 * encoded event, raw and then decoded. Decoding consumes the wire format field by field:
 * PrintEvent names the fields it knows by tag and wire type, hands value sub-messages to
 * PrintValue, and both pass what they do not know to PrintUnknownField. No state is kept between
 * calls.
 */
#include "zelk/log/log_entry.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/log/internal/proto.h"
#include "zelk/strings/escaping.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace {

using log_internal::ProtoField;
using log_internal::Span;
using log_internal::WireType;

void PrintQuoted(std::string_view text, std::ostream& os) { os << '"' << CHexEscape(text) << '"'; }

// The line under a quoted text that marks where a view of it lies: spaces up
// to the view's start in the escaped text, then "\" for an empty view, "^"
// for a one-byte view, else "[---)" as wide as the escaped view.
void PrintRuler(std::string_view label, std::string_view whole, std::string_view view,
                std::ostream& os) {
  // The view must point into the same buffer as whole, or this pointer difference means nothing.
  const size_t offset = static_cast<size_t>(view.data() - whole.data());
  // Widths are measured on the escaped text because that is what the line above shows: a newline
  // is one byte in the buffer but two columns as \n.
  const size_t start = CHexEscape(whole.substr(0, offset)).size();
  os << label << std::string(start, ' ');
  if (view.empty()) {
    os << '\\';
  } else if (view.size() == 1) {
    os << '^';
  } else {
    const size_t end = CHexEscape(whole.substr(0, offset + view.size())).size();
    // The two end marks take two columns and dashes fill the rest. The view has at least two bytes
    // here and a byte escapes to at least one column, so the subtraction cannot wrap. The
    // four-byte view "litx" gives "[--)".
    os << '[' << std::string(end - start - 2, '-') << ')';
  }
  os << '\n';
}

// A value outside the table gives an empty string, so the caller prints the bare number. That is
// the case for 598, the value encoded for INFO with verbosity 2.
const char* SeverityLabel(uint64_t severity) {
  switch (severity) {
    case 300:
      return " (FINEST)";
    case 400:
      return " (FINER)";
    case 500:
      return " (FINE)";
    case 600:
      return " (VERBOSE_0)";
    case 700:
      return " (CONFIG)";
    case 800:
      return " (INFO)";
    case 850:
      return " (NOTICE)";
    case 900:
      return " (WARNING)";
    case 950:
      return " (ERROR)";
    case 1000:
      return " (SEVERE)";
    case 1100:
      return " (FATAL)";
  }
  return "";
}

// Keeps fields without a name visible in the dump. Their number type is not known here, so numbers
// are printed as value() gives them and bytes as quoted text.
void PrintUnknownField(const ProtoField& field, const char* indent, std::ostream& os) {
  os << indent << "unknown field " << field.tag();
  switch (field.type()) {
    case WireType::kVarint:
      os << " (VARINT): " << field.value();
      break;
    case WireType::k64Bit:
      os << " (I64): " << field.value();
      break;
    case WireType::k32Bit:
      os << " (I32): " << field.value();
      break;
    case WireType::kLengthDelimited:
      os << " (LEN): ";
      PrintQuoted(field.string_value(), os);
      break;
    default:
      os << " (?): " << field.value();
      break;
  }
  os << '\n';
}

void PrintValue(Span<const char> payload, std::ostream& os) {
  os << "    value {\n";
  ProtoField field;
  while (field.DecodeFrom(&payload)) {
    // Tag 6 holds a streamed string literal, tag 1 the text of other streamed values.
    if (field.type() == WireType::kLengthDelimited && field.tag() == 6) {
      os << "      literal: ";
      PrintQuoted(field.string_value(), os);
      os << '\n';
    } else if (field.type() == WireType::kLengthDelimited && field.tag() == 1) {
      os << "      str: ";
      PrintQuoted(field.string_value(), os);
      os << '\n';
    } else {
      PrintUnknownField(field, "      ", os);
    }
  }
  os << "    }\n";
}

void PrintEvent(std::string_view encoded, std::ostream& os) {
  Span<const char> data(encoded.data(), encoded.size());
  ProtoField field;
  while (field.DecodeFrom(&data)) {
    // The wire type is tested together with the tag, so a known tag of another type is printed as
    // unknown instead of being read through the wrong accessor.
    const bool len = field.type() == WireType::kLengthDelimited;
    const bool varint = field.type() == WireType::kVarint;
    if (len && field.tag() == 2) {
      os << "    file_name: ";
      PrintQuoted(field.string_value(), os);
      os << '\n';
    } else if (varint && field.tag() == 3) {
      os << "    file_line: " << field.int32_value() << '\n';
    } else if (varint && field.tag() == 4) {
      os << "    time_nsecs: " << field.int64_value() << " ("
         << FormatTime(FromUnixNanos(field.int64_value())) << ")\n";
    } else if (varint && field.tag() == 5) {
      os << "    severity: " << field.int32_value() << SeverityLabel(field.value()) << '\n';
    } else if (varint && field.tag() == 6) {
      os << "    thread_id: " << field.int64_value() << '\n';
    } else if (len && field.tag() == 7) {
      PrintValue(field.bytes_value(), os);
    } else {
      PrintUnknownField(field, "    ", os);
    }
  }
}

}  // namespace

void PrintTo(const LogEntry& entry, std::ostream* os) {
  std::ostream& out = *os;
  out << "LogEntry {\n";
  out << "  source_filename: ";
  PrintQuoted(entry.source_filename(), out);
  out << "\n  source_basename: ";
  PrintQuoted(entry.source_basename(), out);
  out << "\n  source_line: " << entry.source_line() << '\n';
  out << "  prefix: " << (entry.prefix() ? "true" : "false") << '\n';
  out << "  log_severity: " << entry.log_severity() << '\n';
  out << "  verbosity: " << entry.verbosity();
  if (entry.verbosity() == LogEntry::kNoVerbosityLevel) {
    out << " (kNoVerbosityLevel)";
  }
  out << '\n';
  out << "  timestamp: " << FormatTime(entry.timestamp()) << '\n';
  out << "  tid: " << entry.tid() << '\n';

  // The view's size leaves out the NUL, so one byte is added to show it as \x00 at the end of the
  // quoted text.
  const std::string_view whole(entry.text_message_with_prefix_and_newline_c_str(),
                               entry.text_message_with_prefix_and_newline().size() + 1);
  out << "  text_message_with_prefix_and_newline_and_nul_: ";
  PrintQuoted(whole, out);
  out << '\n';
  // The ruler labels are padded to the width of the quoted line's label plus its opening quote. A
  // change to one of these labels must keep that width, or the marks no longer stand under the
  // text they mark.
  PrintRuler("  text_message_with_prefix_and_newline:           ", whole,
             entry.text_message_with_prefix_and_newline(), out);
  PrintRuler("  text_message_with_prefix:                       ", whole,
             entry.text_message_with_prefix(), out);
  PrintRuler("  text_message_with_newline:                      ", whole,
             entry.text_message_with_newline(), out);
  PrintRuler("  text_message:                                   ", whole, entry.text_message(),
             out);
  PrintRuler("  text_message_with_prefix_and_newline_c_str:     ", whole,
             std::string_view(entry.text_message_with_prefix_and_newline_c_str(), whole.size()),
             out);

  // The raw bytes are printed too, since decoding ends at the first field that DecodeFrom does not
  // accept.
  out << "  encoded_message (raw): ";
  PrintQuoted(entry.encoded_message(), out);
  out << "\n  encoded_message {\n";
  PrintEvent(entry.encoded_message(), out);
  out << "  }\n";
  out << "  stacktrace: ";
  PrintQuoted(entry.stacktrace(), out);
  out << "\n}";
}

ZELK_NAMESPACE_END
