#include "platform/db/TOraQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/db/FieldValue.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/StatementCache.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace {

// Enough for a query whose text varies by an inlined filter, small enough to bound memory.
constexpr std::size_t kStatementsPerQuery = 8;

// Line separator of the SQL text handed to the engine (a -- comment ends at a line's end).
constexpr const char* kLineBreak = "\n";

// Errors that mean the connection itself is no longer usable.
bool BreaksConnection(int rc) {
  switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return true;
    default:
      return false;
  }
}

// Holds a connection's mutex, so a statement's step, its row and its error message belong
// together while other threads use the same connection.
class ConnectionLock {
 public:
  explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

}  // namespace

// --- TField -------------------------------------------------------------------------------

struct TOraQuery::Impl {
  using Row = std::vector<FieldValue>;

  StatementCache cache{kStatementsPerQuery};
  PreparedStatement* current = nullptr;  // owned by the cache; set while open
  std::vector<Row> rows;                 // the whole result, kept for First
  std::size_t cursor = 0;                // index of the current row; rows.size() at the end
  // A failure the engine reported after the rows above; Next raises it on moving past them.
  std::optional<std::string> pendingError;
  std::vector<std::pair<std::string, TFieldType>> declared;

  const FieldValue* Value(int column) const {
    if (!current || cursor >= rows.size()) return nullptr;
    return &rows[cursor][static_cast<std::size_t>(column)];
  }

  // Runs the bound statement to its end, keeping every row, and resets it at once: an open
  // read would otherwise hold the files' shared lock between refreshes and block the process
  // that updates them. A failure after the first row is kept for Next; a failure before it
  // throws EOraError.
  void FetchAll(TOraSession& session) {
    sqlite3_stmt* statement = current->statement;
    sqlite3* db = sqlite3_db_handle(statement);
    ConnectionLock lock(db);
    const int count = sqlite3_column_count(statement);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      row.reserve(static_cast<std::size_t>(count));
      for (int column = 0; column < count; ++column) row.push_back(FieldValue::Read(statement, column));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      if (BreaksConnection(rc)) session.MarkBroken();
      pendingError = sqlite3_errmsg(db);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (pendingError && rows.empty()) throw EOraError(*pendingError);
  }
};

bool TField::IsNull() const {
  const FieldValue* value = query_->impl_->Value(column_);
  return !value || value->kind == FieldValue::Kind::Null;
}

std::string TField::AsString() const {
  const FieldValue* value = query_->impl_->Value(column_);
  return value ? FieldText(*value, type_) : std::string();
}

std::int32_t TField::AsInteger() const {
  const FieldValue* value = query_->impl_->Value(column_);
  return value ? FieldInteger(*value) : 0;
}

// --- TOraParam ----------------------------------------------------------------------------

void TOraParam::SetAsString(std::string value) {
  type_ = TFieldType::ftString;
  value_ = std::move(value);
}

void TOraParam::SetAsInteger(std::int32_t value) {
  type_ = TFieldType::ftInteger;
  value_ = std::to_string(value);
}

// --- TOraQuery ----------------------------------------------------------------------------

TOraQuery::TOraQuery() : impl_(std::make_unique<Impl>()) {
  sql_.OnChange = [this] {
    Close();
    RebuildParams();
  };
}

TOraQuery::~TOraQuery() { Close(); }

void TOraQuery::RebuildParams() {
  std::vector<TOraParam> rebuilt;
  for (std::string& name : OracleBindNames(sql_.Text(kLineBreak))) {
    auto kept = std::find_if(params_.begin(), params_.end(),
                             [&](const TOraParam& param) { return SameTextAscii(param.name_, name); });
    TOraParam param;
    if (kept != params_.end()) {
      param = *kept;
    } else {
      auto declaration = std::find_if(impl_->declared.begin(), impl_->declared.end(),
                                      [&](const auto& d) { return SameTextAscii(d.first, name); });
      if (declaration != impl_->declared.end()) param.type_ = declaration->second;
    }
    param.name_ = std::move(name);
    rebuilt.push_back(std::move(param));
  }
  params_ = std::move(rebuilt);
}

void TOraQuery::DeclareParam(const std::string& name, TFieldType type) {
  auto& declared = impl_->declared;
  auto existing = std::find_if(declared.begin(), declared.end(),
                               [&](const auto& d) { return SameTextAscii(d.first, name); });
  if (existing != declared.end()) {
    existing->second = type;
  } else {
    declared.emplace_back(name, type);
  }
  for (TOraParam& param : params_) {
    if (!SameTextAscii(param.name_, name)) continue;
    param.type_ = type;
    param.value_.reset();
  }
}

TOraParam& TOraQuery::ParamByName(std::string_view name) {
  for (TOraParam& param : params_) {
    if (SameTextAscii(param.name_, name)) return param;
  }
  throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

void TOraQuery::BindParams(const PreparedStatement& prepared) {
  sqlite3_stmt* statement = prepared.statement;
  const auto& binds = prepared.translated.binds;
  for (std::size_t i = 0; i < binds.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const TOraParam& param = ParamByName(binds[i]);
    if (!param.value_ || param.value_->empty()) {
      sqlite3_bind_null(statement, index);  // Oracle's empty text is NULL
    } else if (param.type_ == TFieldType::ftInteger) {
      std::int64_t number = 0;
      const std::string& text = *param.value_;
      auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error == std::errc() && rest == text.data() + text.size()) {
        sqlite3_bind_int64(statement, index, number);
      } else {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    } else {
      const std::string& text = *param.value_;
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  if (prepared.translated.sysdateParameter > 0) {
    sqlite3_bind_double(statement, prepared.translated.sysdateParameter, LocalJulianNow());
  }
}

void TOraQuery::Open() {
  if (Active()) return;
  if (!Session) throw EDatabaseError("The query has no session");
  // Whether the files are still the ones connected to is the caller's check (Connected), made
  // once per refresh; the open itself needs only the connection.
  std::shared_ptr<sqlite3> db = Session->SharedHandle();
  if (!db) throw EDatabaseError("The session is not connected");
  Impl& impl = *impl_;
  try {
    impl.current = &impl.cache.Get(db, sql_.Text(kLineBreak));
  } catch (const EOraError&) {
    if (BreaksConnection(sqlite3_extended_errcode(db.get()))) Session->MarkBroken();
    throw;
  }
  impl.rows.clear();
  impl.cursor = 0;
  impl.pendingError.reset();
  try {
    BindParams(*impl.current);
    impl.FetchAll(*Session);
  } catch (...) {
    Close();
    throw;
  }
  BuildFields();
}

void TOraQuery::BuildFields() {
  sqlite3_stmt* statement = impl_->current->statement;
  const int count = sqlite3_column_count(statement);
  fields_.clear();
  fields_.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) {
    TField field;
    const char* name = sqlite3_column_name(statement, column);
    field.name_ = name ? name : "";  // unquoted names arrive upper-cased (OracleDialect.h)
    const char* declared = sqlite3_column_decltype(statement, column);
    field.type_ = declared ? FieldTypeOfDeclaration(declared) : TFieldType::ftUnknown;
    if (!declared && !impl_->rows.empty()) {
      field.type_ = FieldTypeOfValue(impl_->rows.front()[static_cast<std::size_t>(column)]);
    }
    field.query_ = this;
    field.column_ = column;
    fields_.push_back(std::move(field));
  }
}

void TOraQuery::Close() {
  Impl& impl = *impl_;
  if (!impl.current) return;
  sqlite3_reset(impl.current->statement);
  sqlite3_clear_bindings(impl.current->statement);
  impl.current = nullptr;
  impl.rows.clear();
  impl.rows.shrink_to_fit();
  impl.cursor = 0;
  impl.pendingError.reset();
  fields_.clear();
}

bool TOraQuery::Active() const { return impl_->current != nullptr; }

void TOraQuery::First() { impl_->cursor = 0; }

void TOraQuery::Next() {
  Impl& impl = *impl_;
  if (!impl.current || impl.cursor >= impl.rows.size()) return;
  ++impl.cursor;
  if (impl.cursor < impl.rows.size() || !impl.pendingError) return;
  // The failure that ended the result: raised once; the cursor stays past the end.
  std::string message = std::move(*impl.pendingError);
  impl.pendingError.reset();
  throw EOraError(message);
}

bool TOraQuery::Eof() const { return !impl_->current || impl_->cursor >= impl_->rows.size(); }

int TOraQuery::FieldCount() const { return static_cast<int>(fields_.size()); }

const TField& TOraQuery::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
  }
  return fields_[static_cast<std::size_t>(index)];
}

const TField& TOraQuery::FieldByName(std::string_view name) const {
  for (const TField& field : fields_) {
    if (SameTextAscii(field.name_, name)) return field;
  }
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}
