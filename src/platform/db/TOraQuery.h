#pragma once
// A query on a TOraSession: SQL text as a line list, named parameters, and a result read row by
// row with its fields in result order. The SQL is the Oracle dialect the production databases
// speak; the layer translates it for the embedded engine (see OracleDialect.h).
//
// Thread safety: one query is used by one thread at a time (its owner serializes); different
// queries on one session may run on different threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/TStringList.h"

class TOraSession;
struct PreparedStatement;
struct FieldValue;

enum class TFieldType { ftUnknown, ftInteger, ftFloat, ftString, ftDate };

// One value of the current row of a query's result.
class TField {
 public:
  // The result column's name, upper-cased ("dt" arrives as "DT").
  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  bool IsNull() const;
  // The field text: integer fields in decimal; floating-point fields by FloatToStr with the
  // host's decimal separator; string fields as stored; date fields as "dd.mm.yyyy hh:nn:ss";
  // NULL, and every field while the result has no current row, as the empty text.
  std::string AsString() const;
  // The value as a 32-bit integer; NULL (and no current row) reads as 0. Text that is no
  // integer throws EConvertError.
  std::int32_t AsInteger() const;

 private:
  friend class TOraQuery;
  struct Value;
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  const class TOraQuery* query_ = nullptr;
  int column_ = 0;
};

// A named bind parameter of a query.
class TOraParam {
 public:
  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  bool IsNull() const { return !value_.has_value(); }
  // The value as text; the empty text when it has no value.
  std::string AsString() const { return value_.value_or(std::string()); }
  // Sets a text value; the parameter's type becomes text. An empty text binds as NULL, as
  // Oracle treats the empty text.
  void SetAsString(std::string value);
  void SetAsInteger(std::int32_t value);
  void Clear() { value_.reset(); }

 private:
  friend class TOraQuery;
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  std::optional<std::string> value_;
};

class TOraQuery {
 public:
  TOraQuery();
  ~TOraQuery();
  TOraQuery(const TOraQuery&) = delete;
  TOraQuery& operator=(const TOraQuery&) = delete;

  TOraSession* Session = nullptr;  // not owned
  bool ReadOnly = false;
  bool CachedUpdates = false;

  // The SQL text, one entry per line. Any change closes the query and rebuilds the parameter
  // list from the new text: a parameter whose name (without regard to case) still occurs keeps
  // its value and type; one that no longer occurs is dropped; a new one starts without value.
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }

  // Declares a parameter with a type and no value, as stored with the query (ParamData). The
  // declaration counts as the parameter's state when the text names it.
  void DeclareParam(const std::string& name, TFieldType type);
  // The parameters the current text names, in order of first occurrence.
  std::vector<TOraParam>& Params() { return params_; }
  // Finds a parameter without regard to case; throws EDatabaseError "Parameter '<name>' not
  // found" for an unknown name.
  TOraParam& ParamByName(std::string_view name);

  // Executes the SQL with the parameters' current values and positions on the first row.
  // Throws EOraError with the engine's or the layer's message; the query stays closed then.
  // The session must be connected. A statement that would write fails.
  void Open();
  // Releases the result; nothing happens when closed.
  void Close();
  bool Active() const;

  // Row navigation over the current result. Open reads the whole result and ends the read at
  // once, so an open query holds no lock on the database files; First rewinds without
  // executing again. When the engine fails after some rows, Open delivers those rows and Next
  // throws the EOraError on moving past the last of them.
  void First();
  void Next();
  // True when there is no current row (empty result, or moved past the last row).
  bool Eof() const;

  // The fields of the result, in result order (empty while closed).
  int FieldCount() const;
  const TField& Fields(int index) const;
  // Finds a field without regard to case; throws EDatabaseError "Field '<name>' not found".
  const TField& FieldByName(std::string_view name) const;

 private:
  friend class TField;
  struct Impl;
  // Rebuilds the parameter list from the SQL text, keeping the values of names that remain.
  void RebuildParams();
  void BindParams(const PreparedStatement& prepared);
  void BuildFields();
  // The value of a column in the current row; nullptr when closed or without a current row.
  const FieldValue* CurrentValue(int column) const;

  std::unique_ptr<Impl> impl_;
  TStringList sql_;
  std::vector<TOraParam> params_;
  std::vector<TField> fields_;
};
