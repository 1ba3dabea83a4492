// Binding arguments to a parsed format and running it into any sink.

#include "zelk/strings/internal/str_format/bind.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ios>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/strings/internal/str_format/output.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {
namespace {

// Resolves a width or precision: the written value, or the as-int value of
// the argument it names.
bool ResolveStar(int stored, ArgSpan pack, int* out) {
  if (stored >= -1) {
    *out = stored;
    return true;
  }
  const int pos = ~stored;
  if (pos < 1 || static_cast<size_t>(pos) > pack.size()) return false;
  return pack[static_cast<size_t>(pos - 1)].ToInt(out);
}

class ConverterConsumer {
 public:
  ConverterConsumer(FormatSinkImpl* sink, ArgSpan pack) : sink_(sink), pack_(pack) {}

  bool Append(std::string_view s) {
    sink_->Append(s);
    return true;
  }
  bool ConvertOne(const UnboundConversion& conv, std::string_view) {
    const size_t pos = static_cast<size_t>(conv.arg_position);
    if (conv.flags == Flags::kBasic) {
      // The common "%d": nothing to resolve.
      if (pos < 1 || pos > pack_.size()) return false;
      FormatConversionSpecImpl spec;
      spec.set_conversion_char(conv.conv);
      return pack_[pos - 1].Convert(spec, sink_);
    }
    if (conv.width >= -1 && conv.precision >= -1) {
      // Written-out width and precision: no argument to ask.
      if (pos < 1 || pos > pack_.size()) return false;
      FormatConversionSpecImpl spec;
      spec.set_conversion_char(conv.conv);
      spec.set_flags(conv.flags);
      spec.set_length_mod(conv.length_mod);
      spec.set_width(conv.width);
      spec.set_precision(conv.precision);
      return pack_[pos - 1].Convert(spec, sink_);
    }
    BoundConversion bound;
    if (!BindWithPack(&conv, pack_, &bound)) return false;
    return bound.arg()->Convert(bound, sink_);
  }

 private:
  FormatSinkImpl* sink_;
  ArgSpan pack_;
};

template <typename Consumer>
bool ConvertAll(const UntypedFormatSpecImpl format, Consumer consumer) {
  if (format.has_parsed_conversion()) {
    return format.parsed_conversion()->ProcessFormat(consumer);
  }
  return ParseFormatString(format.str(), consumer);
}

class SummarizingConsumer {
 public:
  SummarizingConsumer(std::string* out, ArgSpan pack) : out_(out), pack_(pack) {}

  bool Append(std::string_view s) {
    out_->append(s.data(), s.size());
    return true;
  }
  bool ConvertOne(const UnboundConversion& conv, std::string_view) {
    BoundConversion bound;
    if (!BindWithPack(&conv, pack_, &bound)) return false;
    out_->push_back('{');
    // The argument as %d where it is an integer, else in its natural form.
    const FormatArgImpl arg = *bound.arg();
    static constexpr const char* kForms[] = {"%d", "%v", "%s", "%p"};
    bool printed = false;
    for (const char* form : kForms) {
      std::string text;
      if (FormatUntyped(&text, UntypedFormatSpecImpl(form), {arg})) {
        out_->append(text);
        printed = true;
        break;
      }
    }
    if (!printed) out_->push_back('?');
    out_->push_back(':');
    out_->append(FlagsToString(bound.flags()));
    if (bound.width() >= 0) out_->append(std::to_string(bound.width()));
    if (bound.precision() >= 0) {
      out_->push_back('.');
      out_->append(std::to_string(bound.precision()));
    }
    out_->push_back(FormatConversionCharToChar(bound.conversion_char()));
    out_->push_back('}');
    return true;
  }

 private:
  std::string* out_;
  ArgSpan pack_;
};

}  // namespace

bool BindWithPack(const UnboundConversion* props, ArgSpan pack, BoundConversion* bound) {
  const int pos = props->arg_position;
  if (pos < 1 || static_cast<size_t>(pos) > pack.size()) return false;
  if (props->flags == Flags::kBasic) {
    bound->set_width(-1);
    bound->set_precision(-1);
    bound->set_flags(Flags::kBasic);
  } else {
    int width = -1;
    int precision = -1;
    if (!ResolveStar(props->width, pack, &width)) return false;
    if (!ResolveStar(props->precision, pack, &precision)) return false;
    Flags flags = props->flags;
    if (width < -1 || (width == -1 && props->width < -1)) {
      // A negative width from an argument means left alignment.
      flags = flags | Flags::kLeft;
      width = width == INT_MIN ? INT_MAX : -width;
    }
    bound->set_width(width);
    bound->set_precision(precision < 0 ? -1 : precision);
    bound->set_flags(flags);
    bound->set_length_mod(props->length_mod);
  }
  bound->set_conversion_char(props->conv);
  bound->set_arg(&pack[static_cast<size_t>(pos - 1)]);
  return true;
}

bool FormatUntyped(FormatRawSinkImpl raw_sink, UntypedFormatSpecImpl format, ArgSpan args) {
  FormatSinkImpl sink(raw_sink);
  return ConvertAll(format, ConverterConsumer(&sink, args));
}

std::string& AppendPack(std::string* out, UntypedFormatSpecImpl format, ArgSpan args) {
  // Nothing reaches *out before every argument has been read, so an
  // argument that is *out itself (or a view into it) stays valid.  Text
  // beyond the sink's buffer waits in overflow.  A result that *out could
  // not hold fails the call as a bad format does: *out stays as it was.
  std::string overflow;
  StringRawSink raw(&overflow);
  FormatSinkImpl sink(&raw, out->max_size() - out->size());
  if (!ConvertAll(format, ConverterConsumer(&sink, args)) || sink.exceeded_limit() ||
      raw.failed()) {
    sink.Discard();
    return *out;
  }
  const std::string_view rest = sink.buffered();
  try {
    out->reserve(out->size() + overflow.size() + rest.size());
  } catch (const std::bad_alloc&) {
    sink.Discard();
    return *out;
  }
  out->append(overflow).append(rest.data(), rest.size());
  sink.Discard();
  return *out;
}

std::string FormatPack(UntypedFormatSpecImpl format, ArgSpan args) {
  std::string out;
  StringRawSink raw(&out);
  bool ok;
  {
    FormatSinkImpl sink(&raw, raw.room());
    ok = ConvertAll(format, ConverterConsumer(&sink, args)) && !sink.exceeded_limit();
  }  // flushes
  if (!ok || raw.failed()) return std::string();
  return out;
}

int FprintF(std::FILE* output, UntypedFormatSpecImpl format, ArgSpan args) {
  FILERawSink sink(output);
  if (!FormatUntyped(&sink, format, args)) {
    errno = EINVAL;
    return -1;
  }
  if (sink.error() != 0) {
    errno = sink.error();
    return -1;
  }
  if (sink.count() > static_cast<uint64_t>(INT_MAX)) {
    errno = EFBIG;
    return -1;
  }
  return static_cast<int>(sink.count());
}

int SnprintF(char* output, size_t size, UntypedFormatSpecImpl format, ArgSpan args) {
  // Straight into the caller's buffer, keeping room for the NUL.
  FormatSinkImpl sink(output, size > 0 ? output + (size - 1) : output);
  if (!ConvertAll(format, ConverterConsumer(&sink, args))) {
    // Whatever came before the failure is dropped: a caller that prints the
    // buffer regardless sees an empty string, never unterminated bytes.
    if (size > 0) output[0] = '\0';
    errno = EINVAL;
    return -1;
  }
  const uint64_t total = sink.size();
  if (size > 0) *sink.pos() = '\0';
  if (total > static_cast<uint64_t>(INT_MAX)) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(total);
}

std::string Summarize(UntypedFormatSpecImpl format, ArgSpan args) {
  std::string out;
  if (!ConvertAll(format, SummarizingConsumer(&out, args))) return "";
  return out;
}

Streamable::Streamable(const UntypedFormatSpecImpl& format, ArgSpan args)
    : format_(format), size_(args.size()) {
  const size_t bytes = args.size() * sizeof(FormatArgImpl);
  unsigned char* dest = inline_;
  if (size_ > kInline) {
    heap_.resize(bytes);
    dest = heap_.data();
  }
  if (bytes > 0) std::memcpy(dest, args.data(), bytes);
}

std::ostream& Streamable::Print(std::ostream& os) const {
  if (!FormatUntyped(&os, format_, ArgSpan(data(), size_))) {
    os.setstate(std::ios::failbit);
  }
  return os;
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
