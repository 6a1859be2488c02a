#include "tarvic_core/comm/zq_comm_corvel_base.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvic_core {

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

std::optional<long long> corvel_int_of(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Unsigned first: an unsigned value also counts as is_number_integer().
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<unsigned long long>();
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

std::optional<double> corvel_number_of(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

FlagState corvel_flag_of(const Json& value) {
  return corvel_int_of(value) == 1 ? FlagState::SET : FlagState::CLEAR;
}

CorvelBase::CorvelBase() = default;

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

std::optional<std::size_t> CorvelBase::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) return i;
  }
  return std::nullopt;
}

Json CorvelBase::get_index(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return values_[index];
}

void CorvelBase::set_index(std::size_t index, Json value) {
  std::lock_guard lock(mutex_);
  values_[index] = std::move(value);
  const std::size_t stored[] = {index};
  after_store_locked(stored);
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
  set_index(*index, std::move(value));
  return FunctionResult::SUCCESS;
}

Json CorvelBase::give_locked(const std::vector<std::size_t>& list) const {
  Json dict = Json::object();
  for (std::size_t i : list) dict[std::string(fields_[i].name)] = values_[i];
  return dict;
}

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

FunctionResult CorvelBase::from_dict(const Json& dict_value) {
  return apply(dict_index_, dict_value, false);
}

FunctionResult CorvelBase::read_from_dict(const Json& dict_value) {
  return apply(read_index_, dict_value, false);
}

FunctionResult CorvelBase::write_from_dict(const Json& dict_value) {
  return apply(write_index_, dict_value, false);
}

Json CorvelBase::update_to_parent_process() { return write_to_dict(); }

FunctionResult CorvelBase::update_from_parent_process(const Json& dict_value) {
  return read_from_dict(dict_value);
}

Json CorvelBase::update_to_children_process() { return read_to_dict(); }

FunctionResult CorvelBase::update_from_children_process(const Json& dict_value) {
  return write_from_dict(dict_value);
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
  return apply(write_index_, request, true);
}

Json CorvelBase::Transaction::get(std::size_t index) const { return section_.values_[index]; }

void CorvelBase::Transaction::set(std::size_t index, Json value) {
  section_.values_[index] = std::move(value);
  stored_.push_back(index);
}

bool CorvelBase::Transaction::set_element(std::size_t index, std::size_t element, Json value) {
  Json& list = section_.values_[index];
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
