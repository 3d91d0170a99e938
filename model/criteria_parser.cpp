/*
 * Parses criteria text into a tree of calloc'ed CriteriaNode with a hand-written stack parser. The
 * Scanner hands out one token at a time, and Parser::Run checks each token against what may follow
 * the top of its stack. Run pushes open parentheses, operators and finished comparisons, and folds
 * the stack from the right at each ) and at each line feed. The folded expression of a line
 * replaces the previous result, so the last line that holds an expression is the one returned. On
 * a mistake the column, word and reason are kept for ParseCriteria to log, and the Parser
 * destructor frees whatever the stack and result still hold.
 */
#include "model/criteria_parser.h"

#include "runtime/log.h"
#include "runtime/no_throw.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Token {
  kAnd,
  kOr,
  kValue,
  kIdentifier,
  kOpen,
  kClose,
  kCompare,
  kLineFeed,
  kEnd,
  kError
};

// The parser's stack may hold this many entries, as the generated parser's
// does; deeper input is refused.
constexpr size_t kMaxStack = 10000;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Longest match first; a tie goes to the earlier rule of the token table.
class Scanner {
 public:
  explicit Scanner(const std::string& input) : input_(input) {}

  // Only spaces and tabs are skipped, so a carriage return or any other control character comes
  // back as kError. Only the exact lower-case "and" and "or" are keywords. Numbers have no sign,
  // so "-5" is refused. The comparison out-parameter is written only for kCompare; for example
  // "x<=5" gives kIdentifier "x", then kCompare (kOperatorLessOrEqual, two characters consumed),
  // then kValue "5".
  Token Next(std::string* text, uint8_t* comparison) {
    while (at_ < input_.size() && (input_[at_] == ' ' || input_[at_] == '\t')) ++at_;
    start_ = at_;
    if (at_ >= input_.size()) return Token::kEnd;
    const char c = input_[at_];
    if (c == '\n') {
      ++at_;
      return Token::kLineFeed;
    }
    if (IsLetter(c)) {
      size_t end = at_ + 1;
      while (end < input_.size() &&
             (IsLetter(input_[end]) || IsDigit(input_[end]) || input_[end] == '_')) {
        ++end;
      }
      text->assign(input_, at_, end - at_);
      at_ = end;
      if (*text == "and") return Token::kAnd;
      if (*text == "or") return Token::kOr;
      return Token::kIdentifier;
    }
    if (IsDigit(c)) {
      size_t end = at_;
      while (end < input_.size() && IsDigit(input_[end])) ++end;
      // A fraction is taken only when a digit follows the dot: "3.5" is one value, while "3."
      // scans "3" and then refuses the dot.
      if (end + 1 < input_.size() && input_[end] == '.' && IsDigit(input_[end + 1])) {
        end += 1;
        while (end < input_.size() && IsDigit(input_[end])) ++end;
      }
      text->assign(input_, at_, end - at_);
      at_ = end;
      return Token::kValue;
    }
    if (c == '\'') {
      // The value text keeps both quotes ("'a b'"), and a quote cannot be escaped: the next quote
      // always closes the value.
      const size_t close = input_.find('\'', at_ + 1);
      if (close == std::string::npos) return Token::kError;
      text->assign(input_, at_, close + 1 - at_);
      at_ = close + 1;
      return Token::kValue;
    }
    // At the last character next is NUL, so a final "<" scans as kOperatorLess.
    const char next = at_ + 1 < input_.size() ? input_[at_ + 1] : '\0';
    switch (c) {
      case '(':
        ++at_;
        return Token::kOpen;
      case ')':
        ++at_;
        return Token::kClose;
      case '<':
      case '>':
        *comparison = c == '<' ? (next == '=' ? kOperatorLessOrEqual : kOperatorLess)
                               : (next == '=' ? kOperatorGreaterOrEqual : kOperatorGreater);
        at_ += next == '=' ? 2 : 1;
        return Token::kCompare;
      case '=':
        *comparison = kOperatorEqual;
        ++at_;
        return Token::kCompare;
      case '!':
        if (next != '=') return Token::kError;
        *comparison = kOperatorNotEqual;
        at_ += 2;
        return Token::kCompare;
      default:
        return Token::kError;
    }
  }

  // Where the last token began (0-based), and the word there: the token,
  // or for a character the scanner refused, that character.
  size_t Start() const { return start_; }
  // Letters, digits, underscores and dots are joined so a message can show "3.x" whole. A refused
  // character such as "#" gives that one character. At a line feed or past the input the word is
  // empty, which Run reports as the end of the text.
  std::string WordAtStart() const {
    size_t end = start_;
    while (end < input_.size() && (IsLetter(input_[end]) || IsDigit(input_[end]) ||
                                   input_[end] == '_' || input_[end] == '.')) {
      ++end;
    }
    if (end == start_ && start_ < input_.size() && input_[start_] != '\n') ++end;
    return input_.substr(start_, end - start_);
  }

 private:
  const std::string& input_;
  size_t at_ = 0;
  size_t start_ = 0;
};

// True for a case variant such as "AND" or "Or" but false for "and" itself, since the scanner has
// already made that a keyword.
bool IsCapitalJoin(const std::string& word) {
  std::string lower;
  for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return (lower == "and" || lower == "or") && lower != word;
}

char* Copy(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Because calloc zeroes left, right and parent, FreeCriteriaTree can release a half-filled leaf,
// freeing whichever string was copied.
CriteriaNode* NewLeaf(const std::string& column, const std::string& value, uint8_t comparison) {
  auto* node = static_cast<CriteriaNode*>(calloc(1, sizeof(CriteriaNode)));
  if (!node) return nullptr;
  node->columnName = Copy(column);
  node->value = Copy(value);
  node->operatorIndex = comparison;
  if (!node->columnName || !node->value) {
    FreeCriteriaTree(node);
    return nullptr;
  }
  return node;
}

// A stack entry: an open parenthesis, an operator waiting for its right
// side, or a finished expression.
struct Entry {
  enum Kind { kOpen, kAnd, kOr, kExpression } kind;
  CriteriaNode* node;
};

class Parser {
 public:
  // Operator and parenthesis entries hold a null node, which FreeCriteriaTree ignores. result_ is
  // null here once Take has handed it out.
  ~Parser() {
    for (Entry& e : stack_) FreeCriteriaTree(e.node);
    FreeCriteriaTree(result_);
  }

  // Why the text did not parse: the 1-based column, the word there and the
  // reason; empty reason when it parsed (or memory ran out).
  size_t mistakeColumn = 0;
  std::string mistakeWord;
  std::string mistake;

  CriteriaNode* Run(const std::string& input) {
    Scanner scanner(input);
    std::string text;
    uint8_t comparison = 0;
    const auto fail = [&](const std::string& reason) -> CriteriaNode* {
      mistakeColumn = scanner.Start() + 1;
      mistakeWord = scanner.WordAtStart();
      if (mistakeWord.empty()) mistakeWord = "the end of the text";
      mistake = reason;
      return nullptr;
    };
    for (;;) {
      const Token token = scanner.Next(&text, &comparison);
      // Decides whether the token may follow: a comparison, ) and an operator need an expression
      // before them, while ( and a new comparison must not have one.
      const bool afterExpression = !stack_.empty() && stack_.back().kind == Entry::kExpression;
      switch (token) {
        case Token::kEnd:
          if (!stack_.empty()) return fail("the text ends before the condition does");
          return Take();
        case Token::kLineFeed:
          // A line without an expression is skipped.
          if (stack_.empty()) break;
          if (!afterExpression) return fail("the line ends before the condition does");
          // Fold(false) must empty the stack down to its bottom; a ( that is still open makes it
          // fail, and then the partial tree is already freed.
          if (!Fold(false)) return fail("a parenthesis is not closed");
          FreeCriteriaTree(result_);
          result_ = stack_.back().node;
          stack_.clear();
          break;
        case Token::kOpen:
          if (afterExpression) return fail("expected and, or or ) after a comparison");
          if (!Push({Entry::kOpen, nullptr}, 1)) return fail("the text nests too deeply");
          break;
        case Token::kClose:
          if (!afterExpression) return fail("expected a comparison before )");
          if (!Fold(true)) return fail("a ) without its (");
          break;
        case Token::kAnd:
        case Token::kOr:
          if (!afterExpression) return fail("expected a comparison before " + text);
          if (!Push({token == Token::kAnd ? Entry::kAnd : Entry::kOr, nullptr}, 1)) {
            return fail("the text nests too deeply");
          }
          break;
        case Token::kIdentifier:
        case Token::kValue:
          if (afterExpression) {
            return fail(IsCapitalJoin(text)
                            ? "the criteria language writes and and or in lower case"
                            : "expected and, or or ) after a comparison");
          }
          // Before a comparison, "AND x = 1" would otherwise read "AND" as a column name.
          if (IsCapitalJoin(text))
            return fail("the criteria language writes and and or in lower case");
          if (const char* why = Comparison(&scanner, token, text)) return fail(why);
          break;
        case Token::kCompare:
          return fail("expected a column or a value before the comparison");
        case Token::kError:
          // kError is returned only while the scanner is at a character, so Start is inside the
          // input here.
          return fail(input[scanner.Start()] == '\''
                          ? "a quoted value is not closed"
                          : "a character the criteria language does not have");
      }
    }
  }

 private:
  // Ownership passes to the caller, so the destructor no longer frees the tree.
  CriteriaNode* Take() {
    CriteriaNode* root = result_;
    result_ = nullptr;
    return root;
  }

  // Room for count more entries (besides the parser's start entry).
  bool Push(Entry entry, size_t count) {
    // The start entry counts toward kMaxStack: with 9998 entries one more push still fits (9998 +
    // 1 + 1 = 10000), but with 9999 it is refused.
    if (stack_.size() + 1 + count > kMaxStack) return false;
    stack_.push_back(entry);
    return true;
  }

  // IDENTIFIER comparison VALUE, or VALUE comparison IDENTIFIER (stored as
  // the first form, the operator kept as written).
  // None when it was read, else why not (the scanner at the token that
  // does not fit).
  const char* Comparison(Scanner* scanner, Token first, const std::string& firstText) {
    // Reserves room for three entries, the three tokens of a comparison, although only the leaf is
    // pushed.
    if (stack_.size() + 1 + 3 > kMaxStack) return "the text nests too deeply";
    std::string second;
    uint8_t comparison = 0;
    if (scanner->Next(&second, &comparison) != Token::kCompare) {
      return "expected a comparison (=, !=, <, <=, >, >=)";
    }
    const Token expected = first == Token::kIdentifier ? Token::kValue : Token::kIdentifier;
    uint8_t unused = 0;
    if (scanner->Next(&second, &unused) != expected) {
      return expected == Token::kValue ? "expected a value (a number or a quoted text)"
                                       : "expected a column name";
    }
    // The value text is stored as scanned, so a quoted text keeps its quotes.
    CriteriaNode* leaf = first == Token::kIdentifier ? NewLeaf(firstText, second, comparison)
                                                     : NewLeaf(second, firstText, comparison);
    if (!leaf) return "out of memory";
    stack_.push_back({Entry::kExpression, leaf});
    return nullptr;
  }

  // Folds the expressions and operators on top of the stack from the right
  // into one expression, down to an open parenthesis (removed) or, for a
  // line's end, to the bottom.
  bool Fold(bool toParenthesis) {
    // Callers check afterExpression first, so the top is always a finished expression. Grouping is
    // from the right: the stack [a, and, b, or, c] folds c with b into (b or c), then a with that
    // into a and (b or c).
    CriteriaNode* right = stack_.back().node;
    stack_.pop_back();
    while (!stack_.empty() && stack_.back().kind != Entry::kOpen) {
      const Entry op = stack_.back();
      stack_.pop_back();
      CriteriaNode* left = stack_.back().node;  // an operator always follows an expression
      stack_.pop_back();
      auto* node = static_cast<CriteriaNode*>(calloc(1, sizeof(CriteriaNode)));
      if (!node) {
        // The popped operands are freed here; the entries still on the stack are freed by the
        // destructor.
        FreeCriteriaTree(left);
        FreeCriteriaTree(right);
        return false;
      }
      node->operatorIndex = op.kind == Entry::kAnd ? kOperatorAnd : kOperatorOr;
      node->left = left;
      node->right = right;
      left->parent = node;
      right->parent = node;
      right = node;
    }
    const bool atParenthesis = !stack_.empty();
    // A ) with no ( before it, or a line that ends while a ( is still open, fails. right has
    // already left the stack, so it is freed here.
    if (atParenthesis != toParenthesis) {
      FreeCriteriaTree(right);
      return false;
    }
    if (atParenthesis) stack_.pop_back();
    stack_.push_back({Entry::kExpression, right});
    return true;
  }

  std::vector<Entry> stack_;
  CriteriaNode* result_ = nullptr;
};

}  // namespace

CriteriaNode* ParseCriteria(const char* text) {
  return NoThrow<CriteriaNode*>("ParseCriteria", nullptr, [&]() -> CriteriaNode* {
    if (!text) return nullptr;
    // The appended line feed makes the last line fold like every other line. Empty or blank text
    // therefore parses to no tree and logs nothing, because no mistake was recorded.
    const std::string input = std::string(text) + "\n";
    Parser parser;
    CriteriaNode* tree = parser.Run(input);
    if (!tree && !parser.mistake.empty()) {
      LogError("The criteria \"%s\" do not parse at column %zu (\"%s\"): %s\n", text,
               parser.mistakeColumn, parser.mistakeWord.c_str(), parser.mistake.c_str());
    }
    return tree;
  });
}

void FreeCriteriaTree(CriteriaNode* root) {
  NoThrowVoid("FreeCriteriaTree", [&]() {
    // Without recursion: a tree may be thousands of levels deep.
    std::vector<CriteriaNode*> pending;
    if (root) pending.push_back(root);
    // Each node's children are queued before the node itself is freed, so the work is bounded by
    // the heap and not by the call stack. A null root frees nothing.
    while (!pending.empty()) {
      CriteriaNode* node = pending.back();
      pending.pop_back();
      if (node->left) pending.push_back(node->left);
      if (node->right) pending.push_back(node->right);
      free(node->columnName);
      free(node->value);
      free(node);
    }
  });
}
