/*
 * Implements a blackboard section that keeps one Json value per table field, with three index
 * lists (dictionary, read, write) built once in the constructor and shared by every dictionary
 * export, import and client request. All state sits behind mutex_. The *_locked helpers assume the
 * caller holds it, and each public method takes it once, so multi-field stores land together.
 * Writer stores (set_index, store_request, transactions) pass the link check, are journaled by
 * note_writer_stores_locked and then run after_store_locked; the dictionary imports skip the first
 * two. Forwarding pairs a child that journals numbered writes with a parent that stores each
 * number once and reports the last one taken, which lets the child drop them.
 */
#include "tarvic_core/comm/zq_comm_corvel_base.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvic_core {

// Maps the creation rule to a Json value. NONE, and any value outside the listed cases, falls
// through to a null Json.
Json corvel_initial_value(CorvelInitial initial) {
  switch (initial) {
    case CorvelInitial::CLEAR:
      return Json(enum_value(FlagState::CLEAR));
    case CorvelInitial::ZERO:
      return Json(0);
    case CorvelInitial::EMPTY_LIST:
      return Json::array();
    case CorvelInitial::NONE:
      break;
  }
  return Json();
}

// Booleans give 0 or 1, and integers pass through. A float gives its value only when it is finite
// and whole: for example 3.0 gives 3, while 3.5, NaN and strings give nullopt.
std::optional<long long> corvel_int_of(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Unsigned first: an unsigned value also counts as is_number_integer().
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<unsigned long long>();
    // An unsigned value above the largest long long has no signed equal, so it gives nullopt
    // instead of wrapping to a negative number.
    if (unsigned_value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return std::nullopt;
    }
    return static_cast<long long>(unsigned_value);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double real = value.get<double>();
    // Whole reals inside the range of long long compare equal to that integer.
    if (std::isfinite(real) && std::trunc(real) == real && real >= -9.2233720368547758e18 &&
        real < 9.2233720368547758e18) {
      return static_cast<long long>(real);
    }
  }
  return std::nullopt;
}

// Unlike corvel_int_of this keeps fractions: 2.5 gives 2.5 and true gives 1.0. Signed and unsigned
// integers are both read through get<double>.
std::optional<double> corvel_number_of(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

FlagState corvel_flag_of(const Json& value) {
  // Comparing the optional with 1 is false for nullopt, so null, a string or 1.5 reads as CLEAR.
  // Only 1, 1.0 and true read as SET; 2 reads as CLEAR too.
  return corvel_int_of(value) == 1 ? FlagState::SET : FlagState::CLEAR;
}

CorvelBase::CorvelBase() = default;

// values_ and the dictionary list follow table order, while the read and write lists follow
// wire_order when it is given. For example, with fields {a: DR, b: DRW} and wire_order {1, 0},
// read_index_ becomes {1, 0} and write_index_ becomes {1}, while dict_index_ stays {0, 1}.
CorvelBase::CorvelBase(std::span<const CorvelFieldSpec> fields,
                       std::span<const std::size_t> wire_order)
    : fields_(fields) {
  values_.reserve(fields.size());
  std::vector<std::size_t> order;
  order.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    values_.push_back(corvel_initial_value(fields[i].initial));
    order.push_back(i);
    if (fields[i].lists & corvel_lists::D) {
      dict_index_.push_back(i);
      dict_names_.push_back(fields[i].name);
    }
  }
  // wire_order replaces the table order as a whole, so it must list every read or write field for
  // that field to appear. Each entry must also be a valid index into fields.
  if (!wire_order.empty()) order.assign(wire_order.begin(), wire_order.end());
  for (std::size_t i : order) {
    if (fields[i].lists & corvel_lists::R) {
      read_index_.push_back(i);
      read_names_.push_back(fields[i].name);
    }
    if (fields[i].lists & corvel_lists::W) {
      write_index_.push_back(i);
      write_names_.push_back(fields[i].name);
    }
  }
}

// A linear scan by name over the whole table, so it also finds fields outside every list; with
// duplicate names the first one wins.
std::optional<std::size_t> CorvelBase::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) return i;
  }
  return std::nullopt;
}

// The index is used without a bounds check, so callers pass one taken from index_of or from the
// table.
Json CorvelBase::get_index(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return values_[index];
}

FunctionResult CorvelBase::set_index(std::size_t index, Json value) {
  std::lock_guard lock(mutex_);
  // While forwarding is on and the link is down, the store is refused before anything changes, so
  // the caller can report failure instead of acknowledging a write that is lost.
  if (!writer_may_store_locked()) return FunctionResult::FAIL;
  values_[index] = std::move(value);
  const std::size_t stored[] = {index};
  // The journal copies the value as the writer gave it, before any store rule of an overriding
  // section runs.
  note_writer_stores_locked(stored);
  after_store_locked(stored);
  return FunctionResult::SUCCESS;
}

bool CorvelBase::has_field(std::string_view name) const { return index_of(name).has_value(); }

std::optional<Json> CorvelBase::get_by_name(std::string_view name) const {
  const auto index = index_of(name);
  if (!index) return std::nullopt;
  return get_index(*index);
}

FunctionResult CorvelBase::set_by_name(std::string_view name, Json value) {
  const auto index = index_of(name);
  if (!index) return FunctionResult::FAIL;
  return set_index(*index, std::move(value));
}

// The caller must hold mutex_. An empty list gives {}.
Json CorvelBase::give_locked(const std::vector<std::size_t>& list) const {
  Json dict = Json::object();
  for (std::size_t i : list) dict[std::string(fields_[i].name)] = values_[i];
  return dict;
}

// Only keys present in dict_value are stored; an absent key leaves its field unchanged, and with
// skip_null a null entry counts as absent. Each stored index is appended to stored in list order,
// for the caller's after-store hook.
void CorvelBase::apply_locked(const std::vector<std::size_t>& list, const Json& dict_value,
                              bool skip_null, std::vector<std::size_t>& stored) {
  for (std::size_t i : list) {
    const auto entry = dict_value.find(fields_[i].name);
    if (entry == dict_value.end()) continue;
    if (skip_null && entry->is_null()) continue;
    values_[i] = *entry;
    stored.push_back(i);
  }
}

FunctionResult CorvelBase::apply(const std::vector<std::size_t>& list, const Json& dict_value,
                                 bool skip_null) {
  // A non-object is refused before locking. An object that names none of the listed fields still
  // succeeds and runs no store rule.
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> stored;
  apply_locked(list, dict_value, skip_null, stored);
  if (!stored.empty()) after_store_locked(stored);
  return FunctionResult::SUCCESS;
}

Json CorvelBase::to_dict() const {
  std::lock_guard lock(mutex_);
  return give_locked(dict_index_);
}

Json CorvelBase::read_to_dict() const {
  std::lock_guard lock(mutex_);
  return give_locked(read_index_);
}

Json CorvelBase::write_to_dict() const {
  std::lock_guard lock(mutex_);
  return give_locked(write_index_);
}

// The dictionary imports keep nulls, so {"x": null} sets x to null. None of them journals a write
// or checks the forwarding link.
FunctionResult CorvelBase::from_dict(const Json& dict_value) {
  return apply(dict_index_, dict_value, false);
}

FunctionResult CorvelBase::read_from_dict(const Json& dict_value) {
  return apply(read_index_, dict_value, false);
}

FunctionResult CorvelBase::write_from_dict(const Json& dict_value) {
  return apply(write_index_, dict_value, false);
}

// The child's push holds the write fields. When journaling has writes waiting, it also holds a
// FORWARDED_WRITES_KEY entry of [sequence, name, value] rows tagged with this child's epoch, such
// as {"epoch": 3, "writes": [[5, "a", 1]]}. write_to_dict takes and releases its own lock before
// the second lock is taken.
Json CorvelBase::update_to_parent_process() {
  Json dict = write_to_dict();
  std::lock_guard lock(mutex_);
  if (forwarding_.journal && !forwarding_.waiting.empty()) {
    Json rows = Json::array();
    for (const auto& [index, write] : forwarding_.waiting) {
      rows.push_back(Json::array({write.first, std::string(fields_[index].name), write.second}));
    }
    dict[std::string(FORWARDED_WRITES_KEY)] = {{"epoch", forwarding_.epoch}, {"writes", std::move(rows)}};
  }
  return dict;
}

FunctionResult CorvelBase::update_from_parent_process(const Json& dict_value) {
  {
    std::lock_guard lock(mutex_);
    // The inner scope closes before read_from_dict, which takes mutex_ itself; locking a
    // std::mutex twice from one thread is undefined behaviour.
    if (forwarding_.journal) return pull_forwarding_locked(dict_value);
  }
  return read_from_dict(dict_value);
}

Json CorvelBase::update_to_children_process() {
  // The state and the last write taken under one lock: the child lets a write go only
  // together with a state that holds it.
  std::lock_guard lock(mutex_);
  Json dict = give_locked(read_index_);
  // received_epoch is set only once some child's writes were taken, so a parent that never
  // received any sends no FORWARDED_TAKEN_KEY.
  if (forwarding_.received_epoch) {
    dict[std::string(FORWARDED_TAKEN_KEY)] = {{"epoch", *forwarding_.received_epoch},
                                              {"sequence", forwarding_.received}};
  }
  return dict;
}

// Forwarded rows are taken after the plain write fields. Where both name a field, the journaled
// value is the one left in place.
FunctionResult CorvelBase::update_from_children_process(const Json& dict_value) {
  const FunctionResult result = write_from_dict(dict_value);
  if (result == FunctionResult::SUCCESS) {
    std::lock_guard lock(mutex_);
    take_forwarded_locked(dict_value);
  }
  return result;
}

namespace {

// Sequence and epoch numbers; a store between the processes may hand them back as signed.
std::optional<std::uint64_t> forwarding_number(const Json& value) {
  // For example, 7 held as unsigned and 7 held as signed both give 7, while -1, 2.0 and strings
  // give nullopt.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<long long>() >= 0) {
    return static_cast<std::uint64_t>(value.get<long long>());
  }
  return std::nullopt;
}

// Gives nullopt when object is not an object, lacks the key, or holds a member that is not a
// non-negative integer.
std::optional<std::uint64_t> member_number(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  return member == object.end() ? std::nullopt : forwarding_number(*member);
}

}  // namespace

// Restarts the child side: sequence numbering starts again from 0, the journal is cleared and the
// link is taken as up. Calling it again with a new epoch discards any writes not yet taken.
void CorvelBase::forward_writes(std::uint64_t epoch, bool journal) {
  std::lock_guard lock(mutex_);
  forwarding_.on = true;
  forwarding_.journal = journal;
  forwarding_.link_up = true;
  forwarding_.epoch = epoch;
  forwarding_.raised = 0;
  forwarding_.waiting.clear();
}

void CorvelBase::set_forward_link(bool up) {
  std::lock_guard lock(mutex_);
  forwarding_.link_up = up;
}

std::size_t CorvelBase::forwarded_writes_waiting() const {
  std::lock_guard lock(mutex_);
  return forwarding_.waiting.size();
}

void CorvelBase::note_writer_stores_locked(std::span<const std::size_t> stored) {
  if (!forwarding_.journal) return;
  // Each stored field takes the next sequence number and a copy of its value. A field that is
  // already waiting is replaced, so only its latest write is kept: writes of a, then b, then a
  // again leave a with 3 and b with 2.
  for (std::size_t index : stored) forwarding_.waiting[index] = {++forwarding_.raised, values_[index]};
}

FunctionResult CorvelBase::pull_forwarding_locked(const Json& dict_value) {
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  const auto taken_entry = dict_value.find(FORWARDED_TAKEN_KEY);
  // The acknowledgement counts only when it carries this child's epoch; one left from an earlier
  // child, or a missing one, removes nothing. Each waiting write numbered at or below the taken
  // sequence is dropped: with waiting {a: 3, b: 2} and taken 2, only a stays.
  if (taken_entry != dict_value.end() && member_number(*taken_entry, "epoch") == forwarding_.epoch) {
    if (const auto taken = member_number(*taken_entry, "sequence")) {
      std::erase_if(forwarding_.waiting, [&](const auto& entry) { return entry.second.first <= *taken; });
    }
  }
  // A field whose write still waits keeps it: the parent's state does not hold it yet.
  std::vector<std::size_t> list;
  for (std::size_t index : read_index_) {
    if (!forwarding_.waiting.contains(index)) list.push_back(index);
  }
  std::vector<std::size_t> stored;
  apply_locked(list, dict_value, false, stored);
  if (!stored.empty()) after_store_locked(stored);
  return FunctionResult::SUCCESS;
}

// The parent side of a push. Rows have the form [sequence, name, value]. A malformed envelope is
// ignored as a whole, and a malformed row is skipped.
void CorvelBase::take_forwarded_locked(const Json& dict_value) {
  const auto entry = dict_value.find(FORWARDED_WRITES_KEY);
  if (entry == dict_value.end()) return;
  const auto epoch = member_number(*entry, "epoch");
  const auto rows = entry->find("writes");
  if (!epoch || rows == entry->end() || !rows->is_array()) return;
  // A new child numbers its writes afresh.
  if (forwarding_.received_epoch != epoch) {
    forwarding_.received_epoch = epoch;
    forwarding_.received = 0;
  }
  std::vector<std::pair<std::uint64_t, const Json*>> fresh;
  for (const auto& row : *rows) {
    if (!row.is_array() || row.size() != 3) continue;
    const auto sequence = forwarding_number(row[0]);
    // Rows numbered at or below the last one taken were stored before, so they are dropped; a push
    // that is sent again stores nothing twice.
    if (!sequence || *sequence <= forwarding_.received) continue;
    fresh.emplace_back(*sequence, &row);
  }
  // Sorting by sequence applies the writes in the order the child made them, whatever the row
  // order. For example, with received at 4 and rows 7, 5, 4, the rows 5 and then 7 are applied and
  // received ends at 7.
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> stored;
  for (const auto& [sequence, row] : fresh) {
    // received advances even for a row whose name is not a string or not a field, so such a row
    // counts as taken and is not applied later.
    forwarding_.received = sequence;
    if (!(*row)[1].is_string()) continue;
    const auto index = index_of((*row)[1].get<std::string>());
    if (!index) continue;
    values_[*index] = (*row)[2];
    stored.push_back(*index);
  }
  if (!stored.empty()) after_store_locked(stored);
}

Json CorvelBase::answer_request(const Json& request) const {
  Json answer = Json::object();
  if (!request.is_object()) return answer;
  std::lock_guard lock(mutex_);
  for (std::size_t i : read_index_) {
    const auto entry = request.find(fields_[i].name);
    if (entry == request.end() || entry->is_null()) continue;
    answer[std::string(fields_[i].name)] = values_[i];
  }
  return answer;
}

FunctionResult CorvelBase::store_request(const Json& request) {
  if (!request.is_object()) return FunctionResult::FAIL;
  std::lock_guard lock(mutex_);
  // A request that writes nothing (a read) is no write to refuse.
  const bool writes = std::any_of(write_index_.begin(), write_index_.end(), [&](std::size_t i) {
    const auto entry = request.find(fields_[i].name);
    return entry != request.end() && !entry->is_null();
  });
  if (writes && !writer_may_store_locked()) return FunctionResult::FAIL;
  std::vector<std::size_t> stored;
  apply_locked(write_index_, request, true, stored);
  // A request that stored nothing journals nothing and runs no store rule.
  if (stored.empty()) return FunctionResult::SUCCESS;
  note_writer_stores_locked(stored);
  after_store_locked(stored);
  return FunctionResult::SUCCESS;
}

// Transaction members use values_ without locking. The constructor is private, and
// transact_fields, which holds mutex_, is the only shown place that makes a Transaction.
Json CorvelBase::Transaction::get(std::size_t index) const { return section_.values_[index]; }

void CorvelBase::Transaction::set(std::size_t index, Json value) {
  section_.values_[index] = std::move(value);
  // Setting one field again appends its index again; stored_ goes as it is to the journal and to
  // the store rules.
  stored_.push_back(index);
}

bool CorvelBase::Transaction::set_element(std::size_t index, std::size_t element, Json value) {
  Json& list = section_.values_[index];
  // An element past the end is refused, not appended, so this call never changes the list length.
  if (!list.is_array() || element >= list.size()) return false;
  list[element] = std::move(value);
  stored_.push_back(index);
  return true;
}

FunctionResult CorvelBase::Transaction::replace_range(std::size_t index, std::size_t begin,
                                                      std::size_t end, const Json& values) {
  Json& list = section_.values_[index];
  if (!list.is_array() || !values.is_array()) return FunctionResult::FAIL;
  const std::size_t size = list.size();
  // For a 4-element list, begin 2 and end 9 erase elements 2 and 3, and begin 6 appends values at
  // the end. An end below begin erases nothing and inserts at begin.
  begin = std::min(begin, size);
  end = std::clamp(end, begin, size);
  auto& elements = list.get_ref<Json::array_t&>();
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(begin),
                 elements.begin() + static_cast<std::ptrdiff_t>(end));
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(begin), values.begin(),
                  values.end());
  stored_.push_back(index);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
