#pragma once
// Typed access to a section whose fields are given by one table.
//
// A section's table is an X-macro list of F(name, initial, lists) rows in creation order.
// TARVIC_CORVEL_TABLE turns it into a struct with an unscoped enum `Field` (one enumerator
// per row, named exactly like the field) and the constexpr array `kFields`, so the typed
// accessors (CorvelAPP::debug_mode_flag) and the access by name ("debug_mode_flag") come
// from the same row and cannot drift apart.
#include <array>
#include <cstddef>
#include <utility>

#include "tarvic_core/comm/zq_comm_corvel_base.hpp"

#define TARVIC_CORVEL_FIELD_ENUM(name, initial, lists) name,
#define TARVIC_CORVEL_FIELD_SPEC(name, initial, lists)                               \
  ::tarvic_core::CorvelFieldSpec{#name, ::tarvic_core::CorvelInitial::initial, \
                                 ::tarvic_core::corvel_lists::lists},
// Further members of the table struct (kWireOrder) may follow the list.
#define TARVIC_CORVEL_TABLE(TableName, FIELDS, ...)                                     \
  struct TableName {                                                                    \
    enum Field : std::size_t { FIELDS(TARVIC_CORVEL_FIELD_ENUM) kFieldCount };          \
    static constexpr std::array<::tarvic_core::CorvelFieldSpec, kFieldCount> kFields{ \
        {FIELDS(TARVIC_CORVEL_FIELD_SPEC)}};                                            \
    __VA_ARGS__                                                                         \
  }

namespace tarvic_core {

// Optional in a table: `kWireOrder`, the order of read_fields and write_fields when it
// differs from the creation order (a permutation of every field).
template <class Table>
constexpr std::span<const std::size_t> corvel_wire_order() {
  if constexpr (requires { Table::kWireOrder; }) {
    return Table::kWireOrder;
  } else {
    return {};
  }
}

template <class Table>
class CorvelSection : public CorvelBase, public Table {
 public:
  using Field = typename Table::Field;

  CorvelSection() : CorvelBase(Table::kFields, corvel_wire_order<Table>()) {}

  static constexpr std::string_view field_name(Field field) { return Table::kFields[field].name; }

  Json get(Field field) const { return get_index(field); }
  // FAIL (nothing stored) only while forwarded writes cannot reach the parent.
  FunctionResult set(Field field, Json value) { return set_index(field, std::move(value)); }

  FlagState get_flag(Field field) const { return corvel_flag_of(get(field)); }
  FunctionResult set_flag(Field field, FlagState state) { return set(field, Json(enum_value(state))); }
  std::optional<long long> get_int(Field field) const { return corvel_int_of(get(field)); }
  std::optional<double> get_number(Field field) const { return corvel_number_of(get(field)); }

  // A one-shot request: when the flag is SET, clears it and answers true, in one step, so a
  // request raised meanwhile is neither lost nor taken twice.
  bool take_flag(Field field) {
    return transact([&](View& view) {
      if (view.get_flag(field) != FlagState::SET) return false;
      view.set_flag(field, FlagState::CLEAR);
      return true;
    });
  }

  bool set_element(Field field, std::size_t element, Json value) {
    return transact([&](View& view) { return view.set_element(field, element, std::move(value)); });
  }
  FunctionResult replace_range(Field field, std::size_t begin, std::size_t end, const Json& values) {
    return transact([&](View& view) { return view.replace_range(field, begin, end, values); });
  }

  // The typed face of a Transaction.
  class View {
   public:
    explicit View(Transaction& transaction) : transaction_(transaction) {}
    Json get(Field field) const { return transaction_.get(field); }
    void set(Field field, Json value) { transaction_.set(field, std::move(value)); }
    FlagState get_flag(Field field) const { return corvel_flag_of(get(field)); }
    void set_flag(Field field, FlagState state) { set(field, Json(enum_value(state))); }
    std::optional<long long> get_int(Field field) const { return corvel_int_of(get(field)); }
    std::optional<double> get_number(Field field) const { return corvel_number_of(get(field)); }
    bool set_element(Field field, std::size_t element, Json value) {
      return transaction_.set_element(field, element, std::move(value));
    }
    FunctionResult replace_range(Field field, std::size_t begin, std::size_t end,
                                 const Json& values) {
      return transaction_.replace_range(field, begin, end, values);
    }

   private:
    Transaction& transaction_;
  };

  // Runs fn(View&) with the section locked: several reads and stores as one step.
  // fn must not reach this section by another path (the lock is not recursive).
  template <class Fn>
  decltype(auto) transact(Fn&& fn) {
    return transact_fields([&](Transaction& transaction) -> decltype(auto) {
      View view(transaction);
      return fn(view);
    });
  }
};

}  // namespace tarvic_core
