/*
 * Turns text into bytes for the service's forms and URL paths, and reply addresses back into text.
 * Every encoder works on the UTF-8 bytes and writes each escape through appendEscaped as "%" and
 * two upper-case hexadecimal digits. formBody builds on formEncode, and formDecode reverses that
 * form for reply addresses. Both segment encoders pass their result through guardDotSegment, so no
 * segment reads as a dot step. encodeAddress escapes only what a request cannot carry and keeps
 * any valid escape it finds.
 */
#include "online/url_text.h"

#include <string_view>

#include "online/online_error.h"

namespace tarvik::online {
namespace {

// Indexed by a nibble 0..15, so byte 0xE9 gives "%E9".
constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// -1 marks a byte that is no hexadecimal digit; callers test each of the two digits for >= 0
// before combining them.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendEscaped(QByteArray& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// A segment that decodes to "." or ".." (dots plain or as "%2E" in either case, in any
// mix) would be taken as a step in the path: its dots are all encoded.
QString guardDotSegment(const QString& segment) {
  QString decoded = segment;
  // Case-insensitive, so ".%2e" decodes to ".." and yields "%2E%2E", while "a%2E" decodes to "a."
  // and is returned unchanged.
  decoded.replace(QLatin1String("%2E"), QLatin1String("."), Qt::CaseInsensitive);
  if (decoded == QLatin1String(".")) return QStringLiteral("%2E");
  if (decoded == QLatin1String("..")) return QStringLiteral("%2E%2E");
  return segment;
}

// UTF-8 bytes: letters, digits and the characters of `keep` stay, every other byte is
// "%XX" (a blank "+" with `blankAsPlus`).
QByteArray percentEncode(const QString& text, std::string_view keep, bool blankAsPlus) {
  QByteArray out;
  for (const char ch : text.toUtf8()) {
    const auto c = static_cast<unsigned char>(ch);
    // A NUL byte is never kept: it falls through to the escape and becomes "%00".
    if (isAlnum(c) || (c != 0 && keep.find(ch) != std::string_view::npos)) {
      out += ch;
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace

QByteArray formEncode(const QString& text) {
  return percentEncode(text, "*-._", /*blankAsPlus=*/true);
}

QByteArray formBody(const QStringList& lines) {
  QByteArray body;
  for (const QString& line : lines) {
    // "&" goes only between pairs: an empty list gives an empty body, and an empty line still adds
    // "=" as a pair of its own.
    if (!body.isEmpty()) body += '&';
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    body += formEncode(eq < 0 ? line : line.left(eq));
    body += '=';
    if (eq >= 0) body += formEncode(line.mid(eq + 1));
  }
  return body;
}

QString formDecode(const QString& text) {
  const QByteArray in = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < in.size() && in[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
      i += 2;
    } else {
      throw OnlineError(OnlineError::Kind::Reply,
                        "address in the job reply holds a \"%\" without two hexadecimal digits");
    }
  }
  return QString::fromUtf8(out);
}

QString encodeArticleSegment(const QString& article) {
  const QByteArray in = article.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    // An escape already present is copied as it is, so encoding is not doubled: "A%20B" stays,
    // while "50%" becomes "50%25".
    if (c == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
      out += in.mid(i, 3);
      i += 2;
    } else if (c < 0x21 || c > 0x7E || c == '%' ||
               std::string_view("\"#'<>/?\\`").find(static_cast<char>(c)) != std::string_view::npos) {
      appendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  // Runs after escaping, so a "/" followed by "7" in the article and an escape "%2F7" it already
  // held both come out as "@2F7".
  out.replace("%2F7", "@2F7");
  // out holds only bytes 0x21..0x7E, so reading it as Latin-1 loses nothing.
  return guardDotSegment(QString::fromLatin1(out));
}

QString encodeComponent(const QString& text) {
  // "." is kept unescaped here, so without the guard a component "." or ".." would stay a dot
  // segment.
  return guardDotSegment(QString::fromLatin1(percentEncode(text, "-._~", /*blankAsPlus=*/false)));
}

QString encodeAddress(const QString& url) {
  const QByteArray in = url.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    const bool validEscape =
        c == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0;
    // Unlike encodeArticleSegment, "/", "?", "#" and "'" stay, so the address keeps its path,
    // query and fragment. "%zz" becomes "%25zz", while "%41" is kept.
    if (c < 0x21 || c > 0x7E || (c == '%' && !validEscape) ||
        std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) {
      appendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return QString::fromLatin1(out);
}

}  // namespace tarvik::online
