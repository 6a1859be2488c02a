#pragma once
// Name tables for the enumerations and constant classes of the system.
//
// Each enumeration is an `enum class X : int` followed by a specialisation of
// `EnumTable<X>` that lists every member with its name in declaration order
// (which is not always value order). Lookups by value or by name return
// std::optional, so a value that no member holds stays visibly "no member".
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvic_core {

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;
};

// One named constant of a constant class (plain constants, duplicates allowed, no lookup
// by value); such a class lists its constants as `entries` in declaration order.
template <class T>
struct ConstantEntry {
  std::string_view name;
  T value;
};

// Specialise with: static constexpr std::array<EnumEntry<E>, N> entries{{...}};
template <class E>
struct EnumTable;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumTable<E>::entries; };

// Members in declaration order.
template <NamedEnum E>
constexpr const auto& enum_entries() {
  return EnumTable<E>::entries;
}

template <NamedEnum E>
constexpr std::underlying_type_t<E> enum_value(E e) {
  return static_cast<std::underlying_type_t<E>>(e);
}

// The member's name; an empty view when the value holds no member.
template <NamedEnum E>
constexpr std::string_view enum_name(E e) {
  for (const auto& entry : EnumTable<E>::entries) {
    if (entry.value == e) return entry.name;
  }
  return {};
}

// The member's name, or its integer value as text when no member holds it.
template <NamedEnum E>
std::string enum_name_or_value(E e) {
  auto name = enum_name(e);
  return name.empty() ? std::to_string(enum_value(e)) : std::string(name);
}

template <NamedEnum E>
constexpr std::optional<E> enum_from_value(long long value) {
  for (const auto& entry : EnumTable<E>::entries) {
    if (static_cast<long long>(enum_value(entry.value)) == value) return entry.value;
  }
  return std::nullopt;
}

template <NamedEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (const auto& entry : EnumTable<E>::entries) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

// Comparison with plain integers, as values arriving from peers are plain integers. The
// enable_if keeps clang from forming this operator for two non-class arguments (an integer
// compared with an unscoped enumerator) before it looks at the constraint.
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  requires NamedEnum<E>
constexpr bool operator==(E e, int value) {
  return static_cast<long long>(enum_value(e)) == value;
}

}  // namespace tarvic_core
