#pragma once
// Internal to the plug-in runtime: conversion of values to declared types.

#include "platform/plugin/PluginApi.h"

#include <optional>
#include <string>
#include <string_view>

namespace qplugin::detail {

// A declared type with the registry's knowledge filled in.
struct ResolvedType {
    Type type = Type::Void;
    std::string name;        // the structure's or class's registered name; empty for "Object"
    std::size_t structSize = 0;
};

// The built-in type a name stands for ("Integer", "int32", "Ptr" ...); nothing
// for names the registry has to resolve (structures, classes).
std::optional<Type> builtinType(std::string_view typeName);

// The zero value of a type (an owned, zeroed copy for a structure).
Value zeroOf(const ResolvedType& t);

// Converts in to t. byRef matters for structures only: the result then refers
// to in's memory instead of copying it. Answers an empty text on success, else
// why the value does not fit.
std::string convert(const Value& in, const ResolvedType& t, bool byRef, Value& out);

// The value of a constant's text: integers (decimal, &h hex, &o octal, &b
// binary), doubles, True/False, quoted strings; anything else is its text.
Value constantValue(std::string_view text);

const char* typeName(Type t);

} // namespace qplugin::detail
