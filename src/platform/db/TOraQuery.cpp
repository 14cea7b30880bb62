#include "platform/db/TOraQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "platform/db/BusyWait.h"
#include "platform/db/EngineErrors.h"
#include "platform/db/FieldValue.h"
#include "platform/db/OracleDialect.h"
#include "platform/db/QueryResult.h"
#include "platform/db/StatementCache.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/JulianDay.h"
#include "platform/rtl/UnicodeText.h"

namespace {

// Enough for every shape of a query whose text takes a few fixed forms (the chemistry query's
// selection lines give five), small enough to bound memory.
constexpr std::size_t kStatementsPerQuery = 8;

// Line separator of the SQL text handed to the engine (a -- comment ends at a line's end).
constexpr const char* kLineBreak = "\n";

}  // namespace

struct TOraQuery::Impl {
  StatementCache cache{kStatementsPerQuery};
  PreparedStatement* current = nullptr;  // owned by the cache; set while open
  QueryResult result;
  // Parameter declarations stored with the query: name and type.
  std::vector<std::pair<std::string, TFieldType>> declared;
};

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
    auto kept = std::find_if(params_.begin(), params_.end(), [&](const TOraParam& param) {
      return SameTextAscii(param.name_, name);
    });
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
  sqlite3_stmt* statement = prepared.Statement();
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
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
      }
    } else {
      const std::string& text = *param.value_;
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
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
  try {
    OpenOn(db);
  } catch (const EOraError& failure) {
    if (!IsStaleSchemaFailure(failure.ResultCode(), failure.what())) throw;
    // A schema file changed in place: once more on a fresh connection, which reads the files
    // as they are now. A second failure is the caller's.
    OpenOn(Session->Reconnect(db));
  }
  BuildFields();
}

void TOraQuery::OpenOn(const std::shared_ptr<sqlite3>& db) {
  Impl& impl = *impl_;
  try {
    impl.current = &impl.cache.Get(db, sql_.Text(kLineBreak));
    BindParams(*impl.current);
    // The first step does most of a query's work (a sort, a scan); later steps of a
    // uni-directional query each fetch one row.
    const InterruptOnCancel interrupt(db.get());
    if (UniDirectional) {
      impl.result.Start(impl.current->Statement());
    } else {
      const int laterFailure = impl.result.Read(impl.current->Statement());
      if (IsConnectionFailure(laterFailure)) Session->MarkBroken();
    }
  } catch (const EOraError& failure) {
    if (IsConnectionFailure(failure.ResultCode())) Session->MarkBroken();
    Close();
    if (IsHotJournalFailure(failure.ResultCode())) {
      std::string message = Session->HotJournalMessage();
      if (!message.empty()) throw EOraError(message, failure.ResultCode());
    }
    throw;
  } catch (...) {
    Close();
    throw;
  }
}

void TOraQuery::BuildFields() {
  sqlite3_stmt* statement = impl_->current->Statement();
  const int count = sqlite3_column_count(statement);
  fields_.clear();
  fields_.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) {
    TField field;
    const char* name = sqlite3_column_name(statement, column);
    field.name_ = name ? name : "";  // unquoted names arrive upper-cased (OracleDialect.h)
    const char* declared = sqlite3_column_decltype(statement, column);
    field.type_ = declared ? FieldTypeOfDeclaration(declared) : TFieldType::ftUnknown;
    const FieldValue* first = impl_->result.FirstRowValue(column);
    if (!declared && first) field.type_ = FieldTypeOfValue(*first);
    field.result_ = &impl_->result;
    field.column_ = column;
    fields_.push_back(std::move(field));
  }
}

void TOraQuery::Close() {
  Impl& impl = *impl_;
  if (!impl.current) return;
  sqlite3_reset(impl.current->Statement());
  sqlite3_clear_bindings(impl.current->Statement());
  impl.current = nullptr;
  impl.result.Clear();
  fields_.clear();
}

bool TOraQuery::Active() const { return impl_->current != nullptr; }

void TOraQuery::First() { impl_->result.First(); }

void TOraQuery::Next() {
  if (!impl_->current) return;
  try {
    impl_->result.Next();
  } catch (const EOraError& failure) {
    if (UniDirectional && IsConnectionFailure(failure.ResultCode())) Session->MarkBroken();
    throw;
  }
}

bool TOraQuery::Eof() const { return !impl_->current || impl_->result.Eof(); }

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
