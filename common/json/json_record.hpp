#pragma once
// Typed records read strictly from JSON text, declared in a few lines:
//
//   const json::Record<SendResult> kSendResult{"SendResult", {
//       json::field("timestamp", &SendResult::timestamp),
//       json::field("count", &SendResult::count),
//   }};
//   Result<SendResult> r = json::read_document(text, kSendResult);
//
// A record is read from an object by exact member name (after the escapes of
// the name are decoded) or, unless `objects_only()`, from an array holding
// its members in declaration order. A listed member given twice fails with
// "duplicate field `name`"; a missing one fails with "missing field `name`"
// unless the member is a std::optional (then absent) or has a default. An
// array that lacks a member without a default fails with "invalid length N,
// expected struct Name with M elements". Other members are skipped (they must
// still be well-formed; their nesting is not limited) or, with `keep_others`,
// kept as JSON values in a map. Every failure is one text, "<reason> at line
// L column C" (see json_parser.hpp for the conventions).
//
// Kinds: `text`, `boolean`, `u64`, `u32`, `any` (a JSON value), `optional(k)`
// (null is absent), `list(k)` (an array), and any Record. `field(name, member)`
// picks the kind from the member's type for texts, booleans, u64, u32 and
// their std::optional forms; records and lists are named explicitly.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "common/json/json_parser.hpp"

namespace quorel::json {

struct TextKind {
  using value_type = std::string;
  bool read(Parser& p, std::string& out) const { return p.read_text(out); }
};
struct BooleanKind {
  using value_type = bool;
  bool read(Parser& p, bool& out) const { return p.read_boolean(out); }
};
struct U64Kind {
  using value_type = uint64_t;
  bool read(Parser& p, uint64_t& out) const {
    return p.read_unsigned(out, std::numeric_limits<uint64_t>::max(), "u64");
  }
};
struct U32Kind {
  using value_type = uint32_t;
  bool read(Parser& p, uint32_t& out) const {
    uint64_t v = 0;
    if (!p.read_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32")) return false;
    out = static_cast<uint32_t>(v);
    return true;
  }
};
struct AnyKind {
  using value_type = Json;
  bool read(Parser& p, Json& out) const { return p.read_any(out); }
};

inline constexpr TextKind text{};
inline constexpr BooleanKind boolean{};
inline constexpr U64Kind u64{};
inline constexpr U32Kind u32{};
inline constexpr AnyKind any{};

// null or absent: no value.
template <class K>
struct OptionalKind {
  using value_type = std::optional<typename K::value_type>;
  K inner;
  bool read(Parser& p, value_type& out) const {
    bool is_null = false;
    if (!p.read_null(is_null)) return false;
    if (is_null) {
      out.reset();
      return true;
    }
    out.emplace();
    return inner.read(p, *out);
  }
};
template <class K>
OptionalKind<K> optional(K inner) {
  return OptionalKind<K>{std::move(inner)};
}

// An array whose every element is of the kind.
template <class K>
struct ListKind {
  using value_type = std::vector<typename K::value_type>;
  K inner;
  bool read(Parser& p, value_type& out) const {
    const int c = p.peek_value();
    if (c < 0) return p.fail_at_next("EOF while parsing a value");
    if (c != '[') return p.fail_invalid_type("a sequence");
    if (!p.enter()) return false;
    out.clear();
    bool first = true;
    bool has = false;
    bool ok = true;
    while ((ok = p.next_element(first, has)) && has) {
      out.emplace_back();
      if (!(ok = inner.read(p, out.back()))) break;
    }
    p.leave();
    return p.end_array(ok);
  }
};
template <class K>
ListKind<K> list(K inner) {
  return ListKind<K>{std::move(inner)};
}

// One member of a record, with its type erased.
template <class T>
struct Field {
  std::string_view name;
  std::function<bool(Parser&, T&)> read;
  // Missing from an object: takes `fill` instead of failing with "missing
  // field" (std::optional members and members with a default).
  bool absent_ok = false;
  // Missing from an array too (members with a default only).
  bool defaulted = false;
  std::function<void(T&)> fill;
};

// One member as declared: name, member pointer, kind and optional default.
template <class T, class M, class K>
struct MemberField {
  std::string_view name;
  M T::*member;
  K kind;
  std::optional<M> default_value;

  // The value the member takes when it is missing.
  MemberField with_default(M value = M{}) const {
    MemberField f = *this;
    f.default_value = std::move(value);
    return f;
  }

  operator Field<T>() const {  // NOLINT(google-explicit-constructor): the record lists declare fields
    Field<T> f;
    f.name = name;
    f.read = [member = member, kind = kind](Parser& p, T& out) { return kind.read(p, out.*member); };
    if (default_value) {
      f.absent_ok = true;
      f.defaulted = true;
      f.fill = [member = member, value = *default_value](T& out) { out.*member = value; };
    } else if constexpr (requires(const M& m) { m.has_value(); }) {
      f.absent_ok = true;
      f.fill = [member = member](T& out) { out.*member = M{}; };
    }
    return f;
  }
};

namespace detail {
template <class M>
constexpr auto kind_for() {
  if constexpr (std::is_same_v<M, std::string>)
    return text;
  else if constexpr (std::is_same_v<M, bool>)
    return boolean;
  else if constexpr (std::is_same_v<M, uint64_t>)
    return u64;
  else if constexpr (std::is_same_v<M, uint32_t>)
    return u32;
  else if constexpr (std::is_same_v<M, Json>)
    return any;
  else
    return optional(kind_for<typename M::value_type>());
}
}  // namespace detail

template <class T, class M, class K>
MemberField<T, M, K> field(std::string_view name, M T::*member, K kind) {
  static_assert(std::is_same_v<typename K::value_type, M>, "the kind must read the member's type");
  return MemberField<T, M, K>{name, member, std::move(kind), std::nullopt};
}
template <class T, class M>
auto field(std::string_view name, M T::*member) {
  return field(name, member, detail::kind_for<M>());
}

// A record description; itself a kind, so records nest.
template <class T>
class Record {
 public:
  using value_type = T;

  Record(std::string_view name, std::vector<Field<T>> fields) : name_(name), fields_(std::move(fields)) {
    expecting_ = "struct " + std::string(name_);
    positional_expecting_ = expecting_ + " with " + std::to_string(fields_.size()) + " elements";
  }

  // Only a JSON object is accepted; an array is a value of the wrong kind.
  Record objects_only() && {
    objects_only_ = true;
    return std::move(*this);
  }
  // Members of other names are kept in this map (nesting limited) instead of
  // skipped; they may repeat, the last value standing.
  Record keep_others(std::map<std::string, Json> T::*others) && {
    others_ = others;
    return std::move(*this);
  }

  bool read(Parser& p, T& out) const {
    const int c = p.peek_value();
    if (c < 0) return p.fail_at_next("EOF while parsing a value");
    if (c == '{') {
      if (!p.enter()) return false;
      const bool ok = read_members(p, out);
      p.leave();
      return p.end_object(ok);
    }
    if (c == '[' && !objects_only_) {
      if (!p.enter()) return false;
      const bool ok = read_positional(p, out);
      p.leave();
      return p.end_array(ok);
    }
    return p.fail_invalid_type(expecting_);
  }

 private:
  bool read_members(Parser& p, T& out) const {
    std::vector<bool> seen(fields_.size(), false);
    bool first = true;
    bool has = false;
    std::string key;
    while (true) {
      if (!p.next_key(first, has, key)) return false;
      if (!has) break;
      std::size_t i = 0;
      while (i < fields_.size() && fields_[i].name != key) ++i;
      if (i < fields_.size()) {
        if (seen[i]) return p.fail_unplaced("duplicate field `" + key + "`");
        seen[i] = true;
        if (!p.colon() || !fields_[i].read(p, out)) return false;
      } else if (others_ != nullptr) {
        Json value;
        if (!p.colon() || !p.read_any(value)) return false;
        (out.*others_)[key] = std::move(value);
      } else {
        if (!p.colon() || !p.skip_value()) return false;
      }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (seen[i]) continue;
      if (!fields_[i].absent_ok)
        return p.fail_unplaced("missing field `" + std::string(fields_[i].name) + "`");
      fields_[i].fill(out);
    }
    return true;
  }

  bool read_positional(Parser& p, T& out) const {
    bool first = true;
    bool has = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!p.next_element(first, has)) return false;
      if (has) {
        if (!fields_[i].read(p, out)) return false;
      } else if (fields_[i].defaulted) {
        fields_[i].fill(out);
      } else {
        return p.fail_unplaced("invalid length " + std::to_string(i) + ", expected " + positional_expecting_);
      }
    }
    return true;
  }

  std::string name_;
  std::vector<Field<T>> fields_;
  std::string expecting_;
  std::string positional_expecting_;
  bool objects_only_ = false;
  std::map<std::string, Json> T::*others_ = nullptr;
};

// Where the value of member `key` of the object `object_text` starts (the
// last occurrence), nothing when absent; the bare reason when the text is
// not one well-formed object.
Result<std::optional<std::size_t>> find_member(std::string_view object_text, std::string_view key);

// Reads the whole text as one value of the kind; only white space may
// follow. The failure is "<reason> at line L column C".
template <class K>
Result<typename K::value_type> read_document(std::string_view text, const K& kind) {
  Parser p(text);
  typename K::value_type value{};
  if (!kind.read(p, value) || !p.finish()) return fail(p.error().text());
  return value;
}

// Finds member `key` of the JSON object `object_text` (the last one when the
// name repeats; the object's other members are only checked to be
// well-formed) and reads its value as the kind. Nothing when the member is
// absent. A failure is the bare reason, without a position, as for a value
// already taken out of its document.
template <class K>
Result<std::optional<typename K::value_type>> read_member(std::string_view object_text, std::string_view key,
                                                          const K& kind) {
  const Result<std::optional<std::size_t>> at = find_member(object_text, key);
  if (!at.ok()) return fail(at.error());
  if (!at->has_value()) return std::optional<typename K::value_type>{};
  Parser p(object_text, **at);
  typename K::value_type value{};
  if (!kind.read(p, value)) return fail(p.error().reason);
  return std::optional<typename K::value_type>(std::move(value));
}

}  // namespace quorel::json
