#pragma once
// The generic blackboard section: fields kept as Json values, described by one table per
// section (name, initial value, list membership), with every dictionary and exchange
// operation written once over that table.
//
// Every access takes the section's lock, and an operation that reads or stores several
// fields (a dictionary, a client request, a transaction) does so under one lock, so a
// reader never sees a flag without the value stored with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarvic_core/comm/zq_comm_corvel_protocol.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"

namespace tarvic_core {

// The value a field holds when its section is created.
enum class CorvelInitial {
  CLEAR,       // FlagState::CLEAR, which travels as the integer 0
  ZERO,        // the integer 0 (also enumeration members whose value is 0)
  EMPTY_LIST,  // []
  NONE,        // null: no value yet
};

Json corvel_initial_value(CorvelInitial initial);

// List membership of a field. The table macros take these names bare (DR, DW, ...).
namespace corvel_lists {
inline constexpr unsigned NO = 0;
inline constexpr unsigned D = 1;  // dict_fields
inline constexpr unsigned R = 2;  // read_fields
inline constexpr unsigned W = 4;  // write_fields
inline constexpr unsigned DR = D | R;
inline constexpr unsigned DW = D | W;
inline constexpr unsigned DRW = D | R | W;
}  // namespace corvel_lists

struct CorvelFieldSpec {
  std::string_view name;
  CorvelInitial initial;
  unsigned lists;
};

// Value tests shared by the sections and their users. They follow the blackboard's
// integer enumerations: a flag is SET when its value equals 1 (1, 1.0 or true).
FlagState corvel_flag_of(const Json& value);
// The integer a value equals: integers, booleans and whole reals; nullopt otherwise.
std::optional<long long> corvel_int_of(const Json& value);
// Any number (booleans count as 0 and 1); nullopt otherwise.
std::optional<double> corvel_number_of(const Json& value);

class CorvelBase : public CorvelProtocol {
 public:
  // A section with no fields and three empty lists.
  CorvelBase();
  // `fields` in creation order, which is also the order of dict_fields. read_fields and
  // write_fields follow `wire_order` (indexes into `fields`) when it is given, else the
  // table's order. The table must outlive the section (the tables are static).
  explicit CorvelBase(std::span<const CorvelFieldSpec> fields,
                      std::span<const std::size_t> wire_order = {});
  ~CorvelBase() override = default;
  CorvelBase(const CorvelBase&) = delete;
  CorvelBase& operator=(const CorvelBase&) = delete;

  const std::vector<std::string_view>& dict_fields() const noexcept { return dict_names_; }
  const std::vector<std::string_view>& read_fields() const noexcept { return read_names_; }
  const std::vector<std::string_view>& write_fields() const noexcept { return write_names_; }
  std::span<const CorvelFieldSpec> field_table() const noexcept { return fields_; }

  Json to_dict() const override;
  FunctionResult from_dict(const Json& dict_value) override;
  Json read_to_dict() const override;
  FunctionResult read_from_dict(const Json& dict_value) override;
  Json write_to_dict() const override;
  FunctionResult write_from_dict(const Json& dict_value) override;
  Json update_to_parent_process() override;
  FunctionResult update_from_parent_process(const Json& dict_value) override;
  Json update_to_children_process() override;
  FunctionResult update_from_children_process(const Json& dict_value) override;

  // Access by name, for the channels: any field of the table, listed or not.
  bool has_field(std::string_view name) const;
  std::optional<Json> get_by_name(std::string_view name) const;
  // FAIL for a name that the section does not hold, or while forwarded writes cannot reach
  // the parent (see forward_writes); nothing is stored then.
  FunctionResult set_by_name(std::string_view name, Json value);

  // Writes that must reach the other process: the communication child of the multi-process
  // program turns this on for the sections its channels write besides the task section. From
  // then on every store a writer makes (set, set_by_name, store_request, a transaction) is
  // kept with a sequence number until the parent reports that it took it: the child's push
  // carries the waiting writes (FORWARDED_WRITES_KEY), the parent stores each number once and
  // answers the last one it took (FORWARDED_TAKEN_KEY), and until then the state the parent
  // sends down does not overwrite the field. A later write of the same field replaces a
  // waiting one. `epoch` tells this child's numbers from those of an earlier child. With
  // `journal` false (the task section, which numbers its commands itself) nothing is kept and
  // only the link rule below applies.
  void forward_writes(std::uint64_t epoch, bool journal = true);
  // Whether forwarded writes can reach the parent now (the last push was stored). While they
  // cannot, a writer's set, set_by_name and store_request are refused with FAIL and store
  // nothing, so a channel never acknowledges a write that is lost.
  void set_forward_link(bool up);
  // Writes that the parent has not yet reported taken.
  std::size_t forwarded_writes_waiting() const;

  static constexpr std::string_view FORWARDED_WRITES_KEY = "forwarded_writes";
  static constexpr std::string_view FORWARDED_TAKEN_KEY = "forwarded_taken";

  // A client's read request: for each read field, in read_fields order, that `request`
  // names with a non-null value, the field's current value. One lock for the whole answer;
  // an empty object for anything that is not an object.
  Json answer_request(const Json& request) const;
  // A client's write request: every write field that `request` names with a non-null value
  // is stored, all under one lock, so a command's value and its update flag land together.
  // FAIL (nothing stored) for anything that is not an object.
  FunctionResult store_request(const Json& request);

  // Several fields read and written under one lock. Reads see the stores made earlier in
  // the same transaction; the section's store rules run once, after the last store.
  class Transaction {
   public:
    Json get(std::size_t index) const;
    void set(std::size_t index, Json value);
    // Overwrites one existing entry of a list field; false (nothing stored) when the field
    // is no list or is too short.
    bool set_element(std::size_t index, std::size_t element, Json value);
    // Replaces entries [begin, end) of a list field by the elements of `values`, both bounds
    // clipped to the list; the list grows or shrinks by the difference. FAIL when the field
    // or `values` is no list.
    FunctionResult replace_range(std::size_t index, std::size_t begin, std::size_t end,
                                 const Json& values);

   private:
    friend class CorvelBase;
    explicit Transaction(CorvelBase& section) : section_(section) {}
    CorvelBase& section_;
    std::vector<std::size_t> stored_;
  };

  template <class Fn>
  decltype(auto) transact_fields(Fn&& fn) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    struct AfterStore {
      CorvelBase& section;
      Transaction& transaction;
      ~AfterStore() {
        if (transaction.stored_.empty()) return;
        section.note_writer_stores_locked(transaction.stored_);
        section.after_store_locked(transaction.stored_);
      }
    } after_store{*this, transaction};
    return fn(transaction);
  }

 protected:
  std::optional<std::size_t> index_of(std::string_view name) const;
  Json get_index(std::size_t index) const;
  // A writer's store of one field; FAIL (nothing stored) while forwarded writes cannot
  // reach the parent.
  FunctionResult set_index(std::size_t index, Json value);

  // Runs under the lock after fields were stored by a writer (not by this class's own
  // exchange code). A section with store rules (the task section's commands) overrides it.
  virtual void after_store_locked(std::span<const std::size_t> stored) { (void)stored; }

  // Under the lock: the dictionary of one list, and the application of a dictionary to one
  // list (null entries skipped when `skip_null`). Both leave the lock to the caller.
  Json give_locked(const std::vector<std::size_t>& list) const;
  void apply_locked(const std::vector<std::size_t>& list, const Json& dict_value, bool skip_null,
                    std::vector<std::size_t>& stored);
  FunctionResult apply(const std::vector<std::size_t>& list, const Json& dict_value,
                       bool skip_null);

  Json& value_locked(std::size_t index) { return values_[index]; }
  const Json& value_locked(std::size_t index) const { return values_[index]; }
  const std::vector<std::size_t>& dict_list() const noexcept { return dict_index_; }
  const std::vector<std::size_t>& read_list() const noexcept { return read_index_; }
  const std::vector<std::size_t>& write_list() const noexcept { return write_index_; }

  mutable std::mutex mutex_;

 private:
  struct Forwarding {
    // Child side.
    bool on = false;       // writes are refused while the link is down
    bool journal = false;  // writes are kept until the parent took them
    bool link_up = true;
    std::uint64_t epoch = 0;
    std::uint64_t raised = 0;
    std::map<std::size_t, std::pair<std::uint64_t, Json>> waiting;  // field -> (sequence, value)
    // Parent side: the child whose writes were taken last, and the last number taken.
    std::optional<std::uint64_t> received_epoch;
    std::uint64_t received = 0;
  };

  bool writer_may_store_locked() const { return !forwarding_.on || forwarding_.link_up; }
  // Keeps the stored fields as waiting writes when forwarding is on.
  void note_writer_stores_locked(std::span<const std::size_t> stored);
  FunctionResult pull_forwarding_locked(const Json& dict_value);
  void take_forwarded_locked(const Json& dict_value);

  Forwarding forwarding_;
  std::span<const CorvelFieldSpec> fields_;
  std::vector<Json> values_;
  std::vector<std::size_t> dict_index_, read_index_, write_index_;
  std::vector<std::string_view> dict_names_, read_names_, write_names_;
};

}  // namespace tarvic_core
