/*
 * Loads saved JSON objects from disk and falls back to a backup copy when the main file is missing
 * or unusable. loadSavedObject drives the path: a bounded read, a parse that refuses repeated keys
 * and deep nesting, then the caller's check of the fields. Bytes that pass go to the FileWriter as
 * the known good copy, so its next write with a backup can turn them into the ".bak" file read
 * here. Damaged files are set aside before the backup is tried. The outcome travels as a status
 * and a log line, while the document stays null if neither copy can be used.
 */
#include "platform/store/saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/store/file_writer.h"
#include "platform/store/log.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

// The suffix must match the one FileWriter adds when it makes a backup, or recovery would look for
// a file that is never written.
fs::path backupFile(const fs::path& file) {
  fs::path p = file;
  p += ".bak";
  return p;
}

namespace {

// What stands in the place of a file, for the message refusing it.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string refusedKind(mode_t mode) {
  const std::string k = kindOf(mode);
  return S_ISDIR(mode) ? "is a folder, not a file" : "is " + k + ", not a regular file";
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Where the n-th array or object (or the n-th key) starts in text the parser accepted up to
// there, as a byte offset; the parser's events carry no place of their own.
enum class Mark { container, key };
// Rescans the raw text, counting from 1 as the builder does, and returns the text's size when
// there is no n-th mark. In {"a":1,"b":[2]} the second key is at offset 7 and the second container
// at offset 11.
size_t nthMark(std::string_view text, Mark mark, size_t n) {
  std::vector<char> open;
  // True right after '{' or after a comma directly inside an object. That tells a key from a
  // string value, since both look the same to this scan.
  bool expectKey = false;
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t from = i;
      // Strings are skipped whole, so brackets and commas inside them are not counted. The
      // character after a backslash is stepped over, so an escaped quote does not end the string.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      if (expectKey && mark == Mark::key && ++count == n) return from;
      expectKey = false;
    } else if (c == '{' || c == '[') {
      if (mark == Mark::container && ++count == n) return i;
      open.push_back(c);
      expectKey = c == '{';
    } else if (c == '}' || c == ']') {
      if (!open.empty()) open.pop_back();
      expectKey = false;
    } else if (c == ',') {
      expectKey = !open.empty() && open.back() == '{';
    }
  }
  return text.size();
}

// "line 3, column 14", counted as the JSON reader counts them (columns in bytes from 1).
std::string place(std::string_view text, size_t at) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

// Builds the document from the parser's events, refusing a key given twice in one object and
// nesting past kMaxJsonDepth.
class CheckedBuilder {
 public:
  explicit CheckedBuilder(json& root) : root_(root) {}

  // Handlers return true to go on and false to stop the parser, with the reason left in the fault
  // fields.
  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    // Counted before the test, so the number names the repeated key itself, as nthMark expects.
    ++keys_;
    json& top = *open_.back();
    if (top.contains(k)) {
      fault = Fault::repeated;
      at = keys_;
      repeatedKey = k;
      return false;
    }
    // Creates the member as null and remembers its place; the value event that follows fills it
    // through put().
    slot_ = &top[k];
    return true;
  }
  // Takes the library's "[json.exception...] " prefix off the message. The position lies just past
  // the last token read, so subtracting the token's length gives its start, held at 0 if the token
  // is longer than the position.
  bool parse_error(std::size_t position, const std::string& token, const json::exception& e) {
    fault = Fault::syntax;
    what = e.what();
    if (auto p = what.find("] "); what.starts_with("[json.exception.") && p != std::string::npos)
      what = what.substr(p + 2);
    at = position >= token.size() ? position - token.size() : 0;
    return false;
  }

  enum class Fault { none, syntax, tooDeep, repeated };
  Fault fault = Fault::none;
  // For a syntax fault this is a byte offset instead, ready for place().
  size_t at = 0;  // the container or key (counted from 1) where the fault is
  std::string what, repeatedKey;

 private:
  // Exactly kMaxJsonDepth containers may be open at once; the next one is refused before it is
  // stored. The refused one is already counted, so nthMark finds its bracket.
  bool open(json v) {
    ++containers_;
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      fault = Fault::tooDeep;
      at = containers_;
      return false;
    }
    put(std::move(v));
    open_.push_back(last_);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  // Stores a value as the root, as the next array item or in the slot key() prepared, and leaves
  // its address in last_ so that open() can push it.
  bool put(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      last_ = &root_;
    } else if (json& top = *open_.back(); top.is_array()) {
      top.push_back(std::move(v));
      last_ = &top.back();
    } else {
      *slot_ = std::move(v);
      last_ = slot_;
    }
    return true;
  }

  json& root_;
  // The chain of containers still open, outermost first. The pointers stay valid because a parent
  // gets no new items until its open child is closed, so an array cannot reallocate under them.
  std::vector<json*> open_;
  json* slot_ = nullptr;
  json* last_ = nullptr;
  size_t containers_ = 0, keys_ = 0;
};

// A name as a message shows it: control bytes escaped, cut to a readable length.
std::string shownText(const std::string& s) {
  constexpr size_t kShown = 40;
  // Steps back to the start of a UTF-8 character: if one fills bytes 38 to 40, the cut moves from
  // 40 to 38.
  size_t n = std::min(s.size(), kShown);
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  // dump() adds the quotes and escapes; the replace handler keeps invalid UTF-8 from throwing
  // while a message is being built.
  return json(s.substr(0, n)).dump(-1, ' ', false, json::error_handler_t::replace) +
         (n < s.size() ? "..." : "");
}

}  // namespace

// Uses a larger unit only when it divides evenly: 3072 gives "3 KB", but 1536 stays "1536 bytes".
std::string sizeText(size_t bytes) {
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

// On refusal, why is a phrase meant to follow the file's path and bytes is empty; for a missing
// file both are empty. A file of exactly limit bytes is accepted.
FileOpen readRegularFile(const fs::path& file, size_t limit, std::string& bytes, std::string& why) {
  bytes.clear();
  why.clear();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileOpen::missing;
    why = std::string("cannot be read: ") + std::strerror(errno);
    return FileOpen::refused;
  }
  // Refused before it is opened: opening a FIFO waits for a writer, a device may never end.
  if (!S_ISREG(st.st_mode)) {
    why = refusedKind(st.st_mode);
    return FileOpen::refused;
  }
  Fd f;
  // O_NONBLOCK keeps the open from hanging if a FIFO took the path after the stat above.
  f.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (f.fd < 0) {
    if (errno == ENOENT) return FileOpen::missing;
    why = std::string("cannot be read: ") + std::strerror(errno);
    return FileOpen::refused;
  }
  // Checked again on what was opened: the path may have been replaced in between.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = refusedKind(st.st_mode);
    return FileOpen::refused;
  }
  auto tooLarge = [&] {
    bytes.clear();
    why = "is over " + sizeText(limit);
    return FileOpen::refused;
  };
  if (static_cast<uint64_t>(st.st_size) > limit) return tooLarge();
  bytes.reserve(static_cast<size_t>(st.st_size));
  // Read to the end, but never past the limit, whatever the file claimed its size was.
  char chunk[1 << 14];
  for (;;) {
    const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      why = std::string("cannot be read: ") + std::strerror(errno);
      return FileOpen::refused;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // Tested after each chunk, so the buffer never holds more than one chunk (16384 bytes) past
    // the limit.
    if (bytes.size() > limit) return tooLarge();  // grew while being read
  }
  return FileOpen::ok;
}

// A missing file is not logged here, a refused one is. Refused files come back as damaged with
// bytes empty, which loadSavedObject uses to choose between copying and moving.
FileRead readSavedFile(const fs::path& file, std::string& bytes, Log& log, std::string_view who) {
  std::string why;
  switch (readRegularFile(file, kMaxSavedFileBytes, bytes, why)) {
    case FileOpen::ok:
      return FileRead::good;
    case FileOpen::missing:
      return FileRead::missing;
    case FileOpen::refused:
      break;
  }
  // Matches the opening words written by tooLarge in readRegularFile; change both together.
  if (why.starts_with("is over ")) why += ", far larger than any saved file; not read";
  log.line(std::string(who) + ": " + file.string() + " " + why);
  return FileRead::damaged;
}

bool parseJsonText(std::string_view text, json& out, std::string& why) {
  out = json();
  CheckedBuilder build(out);
  try {
    // The last two flags make text after the value an error and refuse comments. Syntax errors
    // arrive through parse_error(); the catch is for exceptions thrown while the document is
    // built.
    json::sax_parse(text, &build, json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    why = std::string("cannot be read (") + e.what() + ")";
    out = json();
    return false;
  }
  switch (build.fault) {
    case CheckedBuilder::Fault::none:
      return true;
    case CheckedBuilder::Fault::syntax:
      why = build.what;
      // "parse error at line 1, column 9: ..." reads "line 1, column 9: ..."; the faults that
      // come without a place (a number too large for a double) get the token's.
      if (why.starts_with("parse error at "))
        why = why.substr(15);
      else
        why = place(text, build.at) + ": " + why;
      break;
    case CheckedBuilder::Fault::tooDeep:
      why = place(text, nthMark(text, Mark::container, build.at)) + ": nested more than " +
            std::to_string(kMaxJsonDepth) + " levels deep";
      break;
    case CheckedBuilder::Fault::repeated:
      why = place(text, nthMark(text, Mark::key, build.at)) + ": the key " +
            shownText(build.repeatedKey) + " is given twice";
      break;
  }
  // Drops the half-built document, so a failed parse leaves null.
  out = json();
  return false;
}

std::string describeJson(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "an object of " + std::to_string(v.size()) + (v.size() == 1 ? " field" : " fields");
    case json::value_t::array:
      return "a list of " + std::to_string(v.size()) + (v.size() == 1 ? " item" : " items");
    case json::value_t::string:
      return "the text " + shownText(v.get_ref<const std::string&>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "the number " + v.dump();
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::null:
      return "null";
    default:
      return v.type_name();
  }
}

// When the text is valid JSON but not an object, out still holds the parsed value, so callers must
// go by the result.
bool parseSavedObject(std::string_view bytes, const std::string& name, json& out, Log& log,
                      std::string_view who) {
  const std::string w(who);
  std::string why;
  if (!parseJsonText(bytes, out, why)) {
    log.line(w + ": " + name + " is not valid JSON: " + why);
    return false;
  }
  if (!out.is_object()) {
    log.line(w + ": " + name + " holds " + describeJson(out) + ", not an object");
    return false;
  }
  return true;
}

bool validName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "empty";
    return false;
  }
  if (name.size() > kMaxNameBytes) {
    why = std::to_string(name.size()) + " bytes long, over " + std::to_string(kMaxNameBytes);
    return false;
  }
  // dump() throws on invalid UTF-8 by default, which is the whole test; its text is thrown away.
  try {
    // The files are JSON, so a name must survive being written as JSON text (valid UTF-8).
    (void)json(std::string(name)).dump();
    return true;
  } catch (const json::exception&) {
    why = "not valid UTF-8";
    return false;
  }
}

void keepDamaged(const fs::path& file, const std::string& bytes, bool bytesRead, FileWriter& writer,
                 Log& log, std::string_view who) {
  fs::path aside = file;
  aside += ".damaged";
  const std::string w(who);
  // With the bytes in hand, a copy is queued and the original stays in place. Otherwise the file
  // itself is renamed, replacing an earlier ".damaged" file.
  if (bytesRead) {
    writer.write(aside, bytes);
    log.line(w + ": kept a copy of the damaged file as " + aside.string());
    return;
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;  // a folder or worse: nothing we could keep
  fs::rename(file, aside, ec);
  if (ec) {
    log.line(w + ": cannot move the damaged file to " + aside.string() + ": " + ec.message());
  } else {
    log.line(w + ": moved the damaged file to " + aside.string());
  }
}

SavedObject loadSavedObject(const fs::path& file, FileWriter& writer, Log& log,
                            std::string_view who, const std::function<bool(const json&)>& check) {
  SavedObject r;
  const std::string w(who);
  std::string bytes;
  r.status = readSavedFile(file, bytes, log, who);
  if (r.status == FileRead::good && !parseSavedObject(bytes, file.string(), r.doc, log, who))
    r.status = FileRead::damaged;
  if (r.status == FileRead::good && !check(r.doc)) r.status = FileRead::partial;
  if (r.status == FileRead::good) {
    // Only a fully good file is registered. After damage the writer has no good copy, so its next
    // save leaves the existing ".bak" alone.
    writer.setGoodCopy(file, std::move(bytes));
    return r;
  }
  // Empty bytes mean the read was refused or the file has no content; either way it is moved, not
  // copied.
  if (r.status != FileRead::missing) keepDamaged(file, bytes, !bytes.empty(), writer, log, who);
  if (r.status == FileRead::partial) return r;  // the good fields count; the bad ones fall back
  // A file holding, say, a list parses but is not an object, and its value would otherwise still
  // be here.
  r.doc = json();
  // Missing or damaged as a whole: the backup is the last good copy written.
  const fs::path bak = backupFile(file);
  std::string bakBytes;
  const FileRead bakRead = readSavedFile(bak, bakBytes, log, who);
  json doc;
  if (bakRead == FileRead::missing) {
    if (r.status == FileRead::damaged)
      log.line(w + ": " + file.string() + " is damaged and has no backup; using the defaults");
    return r;
  }
  if (bakRead == FileRead::good && parseSavedObject(bakBytes, bak.string(), doc, log, who)) {
    r.doc = std::move(doc);
    // The status still tells what happened to the main file, so a recovered document is known by
    // this flag.
    r.fromBackup = true;
    // The result is ignored: a backup that parses as an object is used even if some fields fail
    // the check.
    check(r.doc);
    log.line(w + ": " + file.string() + (r.status == FileRead::missing ? " is missing" : "") +
             (r.status == FileRead::missing ? "; " : " ") + "recovered from " + bak.string());
    return r;
  }
  // The bad backup goes to its own ".bak.damaged", so it does not overwrite what was kept of the
  // main file.
  keepDamaged(bak, bakBytes, !bakBytes.empty(), writer, log, who);
  log.line(w + ": " + file.string() + " has no good backup; using the defaults");
  return r;
}

}  // namespace sv
