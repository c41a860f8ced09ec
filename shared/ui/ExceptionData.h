#pragma once
// GetExceptionData: the number and name text of a failure's kind, as both programs'
// application objects report it. The kinds are tested in a fixed order, each test
// matching subclasses too; the first match decides. Number 9 belongs to no kind,
// and kinds the platform lacks (registry access, OLE, keychain) keep their rows.

#include <QString>

#include <cstdint>
#include <exception>

namespace qui {

// Fills number and name; answers true only for EndException. Anything outside
// the table, the base RuntimeException and plain C++ exceptions included, gives
// 21 and "UnknownException".
bool GetExceptionData(const std::exception& error, std::int64_t& number, QString& name);

} // namespace qui
