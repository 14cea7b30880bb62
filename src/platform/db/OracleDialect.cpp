#include "platform/db/OracleDialect.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/rtl/UnicodeText.h"

namespace {

enum class TokenKind { Blank, Comment, Text, QuotedName, Word, Number, Bind, Symbol };

struct Token {
  TokenKind kind;
  std::string_view text;
  bool unterminated = false;  // a literal or quoted name without its closing quote
};

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}
bool IsWordPart(char c) {
  return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view sql) : sql_(sql) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    while (pos_ < sql_.size()) tokens.push_back(Next());
    return tokens;
  }

 private:
  Token Next() {
    const std::size_t start = pos_;
    const char c = sql_[pos_];
    TokenKind kind = TokenKind::Symbol;
    bool unterminated = false;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (pos_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
      kind = TokenKind::Blank;
    } else if (sql_.substr(pos_, 2) == "--") {
      pos_ = std::min(sql_.find('\n', pos_), sql_.size());
      kind = TokenKind::Comment;
    } else if (sql_.substr(pos_, 2) == "/*") {
      std::size_t end = sql_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
      kind = TokenKind::Comment;
    } else if (c == '\'') {
      unterminated = !SkipQuoted('\'');
      kind = TokenKind::Text;
    } else if (c == '"') {
      unterminated = !SkipQuoted('"');
      kind = TokenKind::QuotedName;
    } else if (c == ':' && pos_ + 1 < sql_.size() && IsWordPart(sql_[pos_ + 1])) {
      ++pos_;
      while (pos_ < sql_.size() && IsWordPart(sql_[pos_])) ++pos_;
      kind = TokenKind::Bind;
    } else if (IsWordStart(c)) {
      while (pos_ < sql_.size() && IsWordPart(sql_[pos_])) ++pos_;
      kind = TokenKind::Word;
    } else if (IsDigit(c) || (c == '.' && pos_ + 1 < sql_.size() && IsDigit(sql_[pos_ + 1]))) {
      SkipNumber();
      kind = TokenKind::Number;
    } else {
      static constexpr std::string_view kPairs[] = {"<=", ">=", "<>", "!=", "^=", "||"};
      std::string_view two = sql_.substr(pos_, 2);
      bool pair = std::find(std::begin(kPairs), std::end(kPairs), two) != std::end(kPairs);
      pos_ += pair ? 2 : 1;
    }
    return Token{kind, sql_.substr(start, pos_ - start), unterminated};
  }

  // Skips a quoted token; a doubled quote inside stands for one quote and does not end it.
  // False when the text ends before the closing quote.
  bool SkipQuoted(char quote) {
    ++pos_;
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == quote) {
        if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  void SkipNumber() {
    while (pos_ < sql_.size() && (IsDigit(sql_[pos_]) || sql_[pos_] == '.')) ++pos_;
    if (pos_ < sql_.size() && (sql_[pos_] == 'e' || sql_[pos_] == 'E')) {
      std::size_t exponent = pos_ + 1;
      if (exponent < sql_.size() && (sql_[exponent] == '+' || sql_[exponent] == '-')) ++exponent;
      if (exponent < sql_.size() && IsDigit(sql_[exponent])) {
        pos_ = exponent;
        while (pos_ < sql_.size() && IsDigit(sql_[pos_])) ++pos_;
      }
    }
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
};

bool IsSignificant(const Token& token) {
  return token.kind != TokenKind::Blank && token.kind != TokenKind::Comment;
}

bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::Word && SameTextAscii(token.text, word);
}

bool IsSymbol(const Token& token, std::string_view symbol) {
  return token.kind == TokenKind::Symbol && token.text == symbol;
}

bool IsNumericOperator(const Token& token) {
  static constexpr std::string_view kOperators[] = {"+",  "-",  "*", "/", "=",  "<>",
                                                    "!=", "^=", "<", ">", "<=", ">="};
  return token.kind == TokenKind::Symbol && std::find(std::begin(kOperators), std::end(kOperators),
                                                      token.text) != std::end(kOperators);
}

// The translation of one statement: the tokens, the positions of the significant ones, and
// the text to put after some tokens or in place of some.
class Translator {
 public:
  explicit Translator(std::string_view sql) : tokens_(Tokenizer(sql).Run()) {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (IsSignificant(tokens_[i])) significant_.push_back(i);
    }
  }

  TranslatedSql Run() {
    TranslatedSql result;
    result.binds = BindNamesLowered();
    const bool usesSysdate = MarkSysdate();
    if (usesSysdate) result.sysdateParameter = static_cast<int>(result.binds.size()) + 1;
    MarkBinds(result.binds);
    MarkEmptyTexts();
    MarkTextsWithNul();
    MarkNullOrdering();
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      auto replaced = replacements_.find(i);
      if (replaced != replacements_.end()) {
        result.text += replaced->second;
      } else if (tokens_[i].kind == TokenKind::Word) {
        result.text += AsciiUpper(tokens_[i].text);
      } else {
        result.text += tokens_[i].text;
      }
      auto appended = appended_.find(i);
      if (appended != appended_.end()) result.text += appended->second;
    }
    return result;
  }

  std::vector<std::string> BindNamesAsWritten() const {
    std::vector<std::string> names;
    for (const Token& token : tokens_) {
      if (token.kind != TokenKind::Bind) continue;
      std::string name(token.text.substr(1));
      bool known = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
        return SameTextAscii(other, name);
      });
      if (!known) names.push_back(std::move(name));
    }
    return names;
  }

 private:
  std::vector<std::string> BindNamesLowered() const {
    std::vector<std::string> names = BindNamesAsWritten();
    for (auto& name : names) name = AsciiLower(name);
    return names;
  }

  // The significant token before / after the k-th significant token, or nullptr.
  const Token* Previous(std::size_t k) const {
    return k == 0 ? nullptr : &tokens_[significant_[k - 1]];
  }
  const Token* Following(std::size_t k) const {
    return k + 1 < significant_.size() ? &tokens_[significant_[k + 1]] : nullptr;
  }

  bool MarkSysdate() {
    bool used = false;
    for (std::size_t k = 0; k < significant_.size(); ++k) {
      if (!IsWord(tokens_[significant_[k]], "sysdate")) continue;
      const Token* before = Previous(k);
      const Token* after = Following(k);
      if ((before && IsSymbol(*before, ".")) || (after && IsSymbol(*after, "("))) continue;
      sysdateTokens_.push_back(significant_[k]);
      used = true;
    }
    return used;
  }

  void MarkBinds(const std::vector<std::string>& binds) {
    const std::string sysdateText = "?" + std::to_string(binds.size() + 1);
    for (std::size_t index : sysdateTokens_) replacements_[index] = sysdateText;
    for (std::size_t k = 0; k < significant_.size(); ++k) {
      const Token& token = tokens_[significant_[k]];
      if (token.kind != TokenKind::Bind) continue;
      std::string name = AsciiLower(token.text.substr(1));
      auto position = std::find(binds.begin(), binds.end(), name) - binds.begin();
      std::string parameter = "?" + std::to_string(position + 1);
      if (IsTextBind(k)) {
        // to_char(:name) is the bind itself, bound as text: the call and its parentheses go.
        const std::size_t first = significant_[k - 2];
        const std::size_t last = significant_[k + 1];
        for (std::size_t i = first + 1; i <= last; ++i) replacements_[i] = std::string();
        replacements_[first] = parameter + (TouchesAfter(last) ? " " : "");
        continue;
      }
      const Token* before = Previous(k);
      const Token* after = Following(k);
      bool numeric = (before && IsNumericOperator(*before)) || (after && IsNumericOperator(*after));
      Replace(significant_[k], numeric ? "ORA_BIND_NUM(" + parameter + ")" : parameter);
    }
  }

  // Whether the k-th significant token, a bind, is the only argument of to_char: the form of
  // a bind that the statement compares as text, whatever operator stands beside it.
  bool IsTextBind(std::size_t k) const {
    if (k < 2) return false;
    const Token* after = Following(k);
    return after && IsSymbol(*after, ")") && IsSymbol(tokens_[significant_[k - 1]], "(") &&
           IsWord(tokens_[significant_[k - 2]], "to_char");
  }

  void MarkEmptyTexts() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].kind == TokenKind::Text && tokens_[i].text == "''") Replace(i, "NULL");
    }
  }

  // The engine reads a literal only up to a NUL character, so a literal holding one is rebuilt
  // from its pieces with char(0) between them: 'a<NUL>b' becomes ('a'||CHAR(0)||'b').
  void MarkTextsWithNul() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const Token& token = tokens_[i];
      if (token.kind != TokenKind::Text || token.unterminated) continue;
      const std::string_view inside = token.text.substr(1, token.text.size() - 2);
      if (inside.find('\0') == std::string_view::npos) continue;
      std::string rebuilt;
      std::size_t start = 0;
      while (true) {
        const std::size_t nul = inside.find('\0', start);
        const std::string_view piece = inside.substr(start, nul - start);
        if (!piece.empty()) rebuilt += (rebuilt.empty() ? "'" : "||'") + std::string(piece) + "'";
        if (nul == std::string_view::npos) break;
        rebuilt += rebuilt.empty() ? "CHAR(0)" : "||CHAR(0)";
        start = nul + 1;
      }
      Replace(i, "(" + rebuilt + ")");
    }
  }

  // Puts text in place of token i. A word or number at either end of the text is set off by a
  // blank from a word, number or bind it would touch, from a colon before it and from a dot
  // after it, so that select''from stays three tokens, :'' or ::x makes no new bind and :x.y
  // no number.
  void Replace(std::size_t i, const std::string& text) {
    const bool blankBefore = IsWordStart(text.front()) && TouchesBefore(i);
    const bool blankAfter = IsWordPart(text.back()) && TouchesAfter(i);
    replacements_[i] = std::string(blankBefore ? " " : "") + text + (blankAfter ? " " : "");
  }

  // Whether the token before token i ends in a character that would join a word put at i.
  bool TouchesBefore(std::size_t i) const {
    if (i == 0) return false;
    const char last = tokens_[i - 1].text.back();
    return IsWordPart(last) || last == ':';
  }

  // Whether the token after token i begins with a character that would join a word or number
  // put at i.
  bool TouchesAfter(std::size_t i) const {
    if (i + 1 >= tokens_.size()) return false;
    const char first = tokens_[i + 1].text.front();
    return IsWordPart(first) || first == '.';
  }

  void MarkNullOrdering() {
    for (std::size_t k = 0; k + 1 < significant_.size(); ++k) {
      if (IsWord(tokens_[significant_[k]], "order") && IsWord(tokens_[significant_[k + 1]], "by")) {
        MarkOrderTerms(k + 2);
      }
    }
  }

  static bool EndsOrderClause(const Token& token) {
    static constexpr std::string_view kWords[] = {"limit",  "offset", "fetch", "rows",
                                                  "range",  "groups", "union", "intersect",
                                                  "except", "minus",  "for",   "window"};
    if (IsSymbol(token, ";")) return true;
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](std::string_view word) { return IsWord(token, word); });
  }

  // Walks the terms of one ORDER BY clause from the k-th significant token on.
  void MarkOrderTerms(std::size_t k) {
    OrderTerm term;
    int depth = 0;
    for (; k < significant_.size(); ++k) {
      const Token& token = tokens_[significant_[k]];
      if (IsSymbol(token, "(")) {
        ++depth;
      } else if (IsSymbol(token, ")")) {
        if (depth == 0) break;
        --depth;
      } else if (depth == 0) {
        if (IsSymbol(token, ",")) {
          FinishTerm(term);
          term = OrderTerm();
          continue;
        }
        if (EndsOrderClause(token)) break;
        if (IsWord(token, "nulls")) term.explicitNulls = true;
        if (IsWord(token, "desc")) term.descending = true;
        if (IsWord(token, "asc")) term.descending = false;
      }
      term.last = significant_[k];
      term.empty = false;
    }
    if (depth == 0) FinishTerm(term);  // a parenthesis that never closes gets nothing inside
  }

  struct OrderTerm {
    bool empty = true;
    bool explicitNulls = false;
    bool descending = false;
    std::size_t last = 0;
  };

  // Appends the null ordering after the term's last token, unless the term runs into a literal
  // that never closes (the clause would land inside the literal).
  void FinishTerm(const OrderTerm& term) {
    if (term.empty || term.explicitNulls || tokens_[term.last].unterminated) return;
    appended_[term.last] += term.descending ? " NULLS FIRST" : " NULLS LAST";
    if (TouchesAfter(term.last)) appended_[term.last] += " ";  // a word right after stays apart
  }

  std::vector<Token> tokens_;
  std::vector<std::size_t> significant_;
  std::vector<std::size_t> sysdateTokens_;
  std::map<std::size_t, std::string> replacements_;
  std::map<std::size_t, std::string> appended_;
};

}  // namespace

TranslatedSql TranslateOracleSql(std::string_view sql) { return Translator(sql).Run(); }

std::vector<std::string> OracleBindNames(std::string_view sql) {
  return Translator(sql).BindNamesAsWritten();
}
