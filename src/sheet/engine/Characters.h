#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The formula language treats text as user-perceived characters (extended
// grapheme clusters) and classifies each by its first code point. The Unicode
// data comes from ICU so the classes match the Unicode properties exactly
// (Alphabetic, Numeric_Type, White_Space), independent of the user's locale.
namespace Characters {

enum Class : unsigned char {
    Letter = 1,     // Alphabetic
    Numeric = 2,    // any Numeric_Type
    WhiteSpace = 4, // White_Space
};

// One user-perceived character of a text: where it lies (in UTF-16 units),
// its first code point and that code point's classes.
struct Character {
    int pos = 0;
    int len = 0;
    char32_t first = 0;
    unsigned char classes = 0;

    bool is(char16_t ascii) const { return len == 1 && first == ascii; }
    bool isLetter() const { return classes & Letter; }
    bool isNumeric() const { return classes & Numeric; }
    bool isWhiteSpace() const { return classes & WhiteSpace; }
};

using CharacterList = std::vector<Character>;

CharacterList split(QStringView text);
// The same into a list whose storage is reused.
void split(QStringView text, CharacterList& out);
qsizetype count(QStringView text);

// Whether a text's first user-perceived character is exactly the ASCII
// character c (a quote followed by a combining mark is another character).
bool startsWith(const QString& text, char16_t c);
// The first code point of a non-empty text.
char32_t firstCodePoint(QStringView text);

unsigned char classesOf(char32_t codePoint);
inline bool isLetter(char32_t c) { return classesOf(c) & Letter; }
inline bool isNumeric(char32_t c) { return classesOf(c) & Numeric; }
inline bool isWhiteSpace(char32_t c) { return classesOf(c) & WhiteSpace; }

// The trim set: space separators (Zs) and the tab; line breaks are kept.
bool isTrimmed(char32_t c);
QString trimmed(const QString& text);

// Unicode default full case mapping (ß upper-cases to SS), never the locale's.
QString upper(const QString& text);
QString lower(const QString& text);

// Orders texts by their Unicode scalar values after canonical composition
// (NFC): -1, 0 or 1.
int compareTexts(const QString& a, const QString& b);

} // namespace Characters
