// What every command of the tavrix tool shares: its options, the data
// folder found as the library finds it, the library's log captured so that
// its ERROR lines become the tool's messages, and the steps that load the
// folder's files through the public interface.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ResultSet;

namespace tavrix_tool {

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDataSource = 3;
inline constexpr int kExitFile = 4;

struct Options {
  std::string root;             // --root, or empty
  std::string format = "text";  // --format
};

// The data folder: "../data" beside the working directory when it exists,
// else <root>/data; empty (with a message on standard error) when neither.
std::string DataFolder(const Options& options);

// One ERROR entry the library logged, split into its place and text.
struct LoggedError {
  std::string file;  // empty when the entry names no file
  int line = 0;
  int column = 0;
  std::string text;
};

// Sends the library's log, ERROR entries only, to a temporary file for the
// life of the object; Take() returns the entries written since the last call.
class LibraryLog {
 public:
  LibraryLog();
  ~LibraryLog();
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;
  std::vector<LoggedError> Take();

 private:
  FILE* file_ = nullptr;
  long read_ = 0;
};

// Loads the dictionary, the table map and the data sources of the folder
// (those that exist) into the library; the files that were read are added
// to files.  False when the dictionary list itself cannot be read.
bool LoadFolder(const Options& options, const std::string& folder, std::vector<std::string>* files);

// Chooses the SQL dialects as start-up does: per table from its data
// source when the first data source names its type.
void ChooseDialects();

// Opens the library on the folder as start-up does, without creating or
// loading anything: providers, dialects, dictionary, data sources.  False
// when the dictionary list cannot be read.
bool OpenLibrary(const Options& options, const std::string& folder);
// Unloads and frees what OpenLibrary and the commands built.
void CloseLibrary();
// OpenLibrary on the data folder and the data sources reached: kExitClean,
// or the exit status of what failed (the library closed again).
int OpenConnected(const Options& options);

// The dictionary's tables, in its order.
std::vector<std::string> DictionaryTables();
// The names in the order their foreign keys need (OrderTablesByReferences).
std::vector<std::string> InReferenceOrder(const std::vector<std::string>& names);

// A library text as a string, the text freed.
std::string TakeText(char* owned);

// A column of a result set's current row as text ("" for NULL), as the
// library writes values of its type.
std::string ResultText(ResultSet* set, const char* column);

// Text as an XML attribute value (or element content): the markup
// characters and the line and tab characters as references.
std::string XmlAttribute(const std::string& text);

// The data source a table lives in: its map entry's, else the first.
std::string DataSourceOfTable(const char* table);

// The dialect a table's statements are written in: its data source's type,
// or empty when it has none.
std::string DialectOfTable(const char* table);

// Prints text to standard output as JSON when options say so.
bool Json(const Options& options);

}  // namespace tavrix_tool

namespace tavrix_tool {

// The columns a UTF-8 text takes on a terminal: one per code point, two for
// East Asian wide and full-width characters, none for combining marks.
size_t DisplayWidth(const std::string& text);

// Prints rows as a table aligned by display width, each line after indent,
// cells two blanks apart; with a rule, a line of dashes follows the first
// row (the header).  The last cell of a line is not padded.
void PrintAligned(const std::vector<std::vector<std::string>>& rows, const std::string& indent,
                  bool rule);

}  // namespace tavrix_tool
