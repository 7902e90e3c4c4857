#pragma once

// The texts of the Qt-free code in the language chosen at start. A program installs its
// translator once, before any text is asked for; without one every text is its Russian source.
// Plain C++: the translator itself is the program's business.

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a source text for the message extractor where it is defined; Qt's own definition, where
// Qt is included too, does the same.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace platform {

// Returns the text of `source` (UTF-8) in `context`, in its form for the count `n` when `n` is
// not -1, or `source` itself when it has none. "%n" is left as it is.
using TextTranslator = std::string (*)(const char* context, const char* source, int n);

// Installs `translator` (null: none) for every later call of Tr.
void SetTextTranslator(TextTranslator translator);

// `source` of `context` in the chosen language. The message extractor knows this function as
// QCoreApplication::translate, so its texts land in the programs' translation files.
[[nodiscard]] std::string Tr(const char* context, const char* source);
// `source`, a text of a count "%n", in the chosen language and in the form the count `n` takes
// there (Russian has three: "1 байт", "2 байта", "5 байт"), "%n" replaced by `n`. The extractor
// takes it as QCoreApplication::translate with a count; `disambiguation` is its comment.
[[nodiscard]] std::string Tr(const char* context, const char* source, const char* disambiguation,
                             long long n);

// `pattern` with each "%1" … "%9" replaced by the argument of that number, in one pass (an
// argument's own "%2" stays as it is).
[[nodiscard]] std::string Format(std::string_view pattern,
                                 std::initializer_list<std::string_view> arguments);

} // namespace platform
