/*
 * Turns an empty converter field into an EDatabaseError whose message names the field, instead of
 * dereferencing null.
 */
#include "data/IQueryToJson.h"

#include <string>

#include "platform/rtl/Exceptions.h"

IQueryToJson& RequireConverter(const std::shared_ptr<IQueryToJson>& field, const char* name) {
  if (!field) {
    throw EDatabaseError(std::string("The converter ") + name +
                         " is not available: it could not be created at start-up");
  }
  return *field;
}
