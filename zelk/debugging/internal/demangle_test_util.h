// Test helpers: reduce a full demangling (from c++filt or __cxa_demangle) to
// the short form that Demangle prints, so the two can be compared as text.
//
//   ShortFormOf("void std::vector<int, std::allocator<int> >::push_back<int>(int&&) const")
//     == "std::vector<>::push_back<>()"
//
// The short form drops, by design:
// - template argument lists ("<>") and function parameter lists ("()");
// - cv- and ref-qualifiers of member functions (" const", " &&");
// - the return type that the full form prints before a function template;
// - clone suffixes (" [clone .cold]");
// - the descriptions of special names whose short form is just the entity
//   ("vtable for X" is "X"; "non-virtual thunk to f()" is "f()"; a
//   construction vtable "B-in-D" is "D");
// It also spells two descriptions its own way ("thread-local wrapper
// routine for" for "TLS wrapper function for", and likewise for the
// initialization routine) and prints a reference temporary without its
// number.

#ifndef ZELK_DEBUGGING_INTERNAL_DEMANGLE_TEST_UTIL_H_
#define ZELK_DEBUGGING_INTERNAL_DEMANGLE_TEST_UTIL_H_

#include <cstddef>
#include <string>

namespace zelk_demangle_testing {

inline bool StartsWithAt(const std::string& s, size_t pos, const char* prefix) {
  return s.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}

inline bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Index of the bracket closing the one at `open`, or npos.  Inside angle
// brackets, parenthesized expressions may hold '<' or '>' of their own.
inline size_t MatchingClose(const std::string& s, size_t open) {
  const char o = s[open];
  const char c = o == '<' ? '>' : o == '(' ? ')' : o == '{' ? '}' : ']';
  int depth = 0;
  int parens = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (o == '<') {
      if (s[i] == '(') ++parens;
      if (s[i] == ')') --parens;
      if (parens > 0) continue;
    }
    if (s[i] == o) ++depth;
    if (s[i] == c && --depth == 0) return i;
  }
  return std::string::npos;
}

// Replaces every template-argument list with "<>" and every parenthesized
// list with "()", keeping operator names and "(anonymous namespace)".
inline std::string CollapseLists(const std::string& s) {
  static const char* const kOperatorTokens[] = {
      "<<=", ">>=", "<=>", "->*", "<<", ">>", "<=", ">=", "->", "()", "[]", "<", ">"};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (StartsWithAt(s, i, "operator") && (i == 0 || !IsIdentChar(s[i - 1])) &&
        (i + 8 >= s.size() || !IsIdentChar(s[i + 8]))) {
      out += "operator";
      i += 8;
      for (const char* token : kOperatorTokens) {
        if (StartsWithAt(s, i, token)) {
          out += token;
          i += std::char_traits<char>::length(token);
          break;
        }
      }
      continue;
    }
    if (StartsWithAt(s, i, "(anonymous namespace)")) {
      out += "(anonymous namespace)";
      i += 21;
      continue;
    }
    if (s[i] == '<' || s[i] == '(') {
      const size_t close = MatchingClose(s, i);
      if (close != std::string::npos) {
        out += s[i] == '<' ? "<>" : "()";
        i = close + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

inline void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
}

// Drops " const", " volatile", " restrict", " &" and " &&" after a "()".
inline std::string StripFunctionQualifiers(const std::string& s) {
  static const char* const kQualifiers[] = {" const", " volatile", " restrict", " &&", " &"};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    out += s[i];
    if (s[i] == ')' && i > 0 && s[i - 1] == '(') {
      ++i;
      bool stripped = true;
      while (stripped) {
        stripped = false;
        for (const char* q : kQualifiers) {
          const size_t n = std::char_traits<char>::length(q);
          if (StartsWithAt(s, i, q) && (i + n == s.size() || !IsIdentChar(s[i + n]))) {
            i += n;
            stripped = true;
          }
        }
      }
      continue;
    }
    ++i;
  }
  return out;
}

// Removes the return type printed before a function template's name:
// the text up to the last space outside brackets before the name.
inline std::string StripReturnType(const std::string& s) {
  size_t end = s.size();
  const size_t at = s.find('@');
  if (at != std::string::npos) end = at;
  if (end < 4 || s.compare(end - 4, 4, "<>()") != 0) return s;
  static const char* const kOperatorNames[] = {
      "operator<<=", "operator>>=", "operator<=>", "operator->*", "operator<<", "operator>>",
      "operator<=",  "operator>=",  "operator->",  "operator<",   "operator>",  "operator"};
  size_t i = end - 4;
  while (i > 0) {
    bool skipped_operator = false;
    for (const char* op : kOperatorNames) {
      const size_t n = std::char_traits<char>::length(op);
      if (i >= n && s.compare(i - n, n, op) == 0) {
        i -= n;
        skipped_operator = true;
        break;
      }
    }
    if (skipped_operator) continue;
    const char c = s[i - 1];
    if (c == '>' || c == ')' || c == '}' || c == ']') {
      const char open = c == '>' ? '<' : c == ')' ? '(' : c == '}' ? '{' : '[';
      int depth = 0;
      size_t j = i;
      while (j > 0) {
        --j;
        if (s[j] == c) ++depth;
        if (s[j] == open && --depth == 0) break;
      }
      if (depth != 0) return s;
      i = j;
      continue;
    }
    if (c == ' ') {
      // The space in "operator new" or "operator< <>" is part of the name.
      const size_t op = s.rfind("operator", i - 1);
      if (op != std::string::npos && op + 8 <= i - 1) {
        bool only_symbols = true;
        for (size_t k = op + 8; k < i - 1; ++k) {
          if (IsIdentChar(s[k]) || s[k] == ' ') only_symbols = false;
        }
        if (only_symbols) {
          --i;
          continue;
        }
      }
      return s.substr(i);
    }
    --i;
  }
  return s;
}

inline std::string ShortFormOf(std::string full) {
  // Clone suffixes.
  for (size_t pos; (pos = full.find(" [clone ")) != std::string::npos;) {
    const size_t close = full.find(']', pos);
    full.erase(pos, close == std::string::npos ? std::string::npos : close - pos + 1);
  }
  struct Prefix {
    const char* full;
    const char* ours;
  };
  static const Prefix kPrefixes[] = {
      {"vtable for ", ""},
      {"VTT for ", ""},
      {"typeinfo for ", ""},
      {"typeinfo name for ", ""},
      {"typeinfo fn for ", ""},
      {"guard variable for ", ""},
      {"non-virtual thunk to ", ""},
      {"virtual thunk to ", ""},
      {"covariant return thunk to ", ""},
      {"hidden alias for ", ""},
      {"TLS wrapper function for ", "thread-local wrapper routine for "},
      {"TLS init function for ", "thread-local initialization routine for "},
      {"transaction clone for ", "transaction clone for "},
  };
  std::string prefix;
  bool again = true;
  while (again) {
    again = false;
    for (const Prefix& p : kPrefixes) {
      if (StartsWithAt(full, 0, p.full)) {
        prefix += p.ours;
        full.erase(0, std::char_traits<char>::length(p.full));
        again = true;
      }
    }
  }
  if (StartsWithAt(full, 0, "construction vtable for ")) {
    full.erase(0, 24);
    // "B-in-D": we print D, the complete object the table is built for
    // (the first type of the mangling), and leave out the base.
    const size_t in = full.rfind("-in-");
    if (in != std::string::npos) full.erase(0, in + 4);
  }
  if (StartsWithAt(full, 0, "reference temporary #")) {
    const size_t for_pos = full.find(" for ");
    if (for_pos != std::string::npos) full = "reference temporary" + full.substr(for_pos);
  }
  if (StartsWithAt(full, 0, "template parameter object for ")) full = "template parameter object";

  // The standard abbreviations: a type prints the typedef (std::string), a
  // nested name the template (std::basic_string<>::size), whichever of the
  // two forms the full text chose.
  struct Abbreviation {
    const char* expanded;
    const char* type_name;
    const char* nested_prefix;
  };
  static const Abbreviation kAbbreviations[] = {
      {"std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string",
       "std::basic_string<>::"},
      {"std::basic_istream<char, std::char_traits<char> >", "std::istream",
       "std::basic_istream<>::"},
      {"std::basic_ostream<char, std::char_traits<char> >", "std::ostream",
       "std::basic_ostream<>::"},
      {"std::basic_iostream<char, std::char_traits<char> >", "std::iostream",
       "std::basic_iostream<>::"},
  };
  for (const Abbreviation& a : kAbbreviations) {
    const std::string expanded = a.expanded;
    for (size_t pos = 0; (pos = full.find(expanded, pos)) != std::string::npos;) {
      if (StartsWithAt(full, pos + expanded.size(), "::")) {
        pos += expanded.size();
        continue;
      }
      full.replace(pos, expanded.size(), a.type_name);
    }
    ReplaceAll(full, std::string(a.type_name) + "::", a.nested_prefix);
  }

  std::string s = StripReturnType(StripFunctionQualifiers(CollapseLists(full)));
  // Template parameter lists of generic lambdas.
  ReplaceAll(s, "{lambda<>()", "{lambda()");
  return prefix + s;
}

}  // namespace zelk_demangle_testing

#endif  // ZELK_DEBUGGING_INTERNAL_DEMANGLE_TEST_UTIL_H_
