#include "json/json_tree.h"

#include <string>
#include <vector>

namespace quillorn {

namespace {

// Builds the tree from parser events. nlohmann's event parser keeps its own state on the heap,
// so a deeply nested text cannot exhaust the stack; the depth limit is checked here.
class TreeBuilder {
public:
    using number_integer_t = JsonTree::number_integer_t;
    using number_unsigned_t = JsonTree::number_unsigned_t;
    using number_float_t = JsonTree::number_float_t;
    using string_t = JsonTree::string_t;
    using binary_t = JsonTree::binary_t;

    bool null() { return Put(nullptr) != nullptr; }
    bool boolean(bool value) { return Put(value) != nullptr; }
    bool number_integer(number_integer_t value) {
        return Put(static_cast<double>(value)) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) {
        return Put(static_cast<double>(value)) != nullptr;
    }
    bool number_float(number_float_t value, const string_t&) { return Put(value) != nullptr; }
    bool string(string_t& value) { return Put(std::move(value)) != nullptr; }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return Open(JsonTree::object()); }
    bool start_array(std::size_t) { return Open(JsonTree::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& name) {
        // A repeated name keeps its first place and takes the last value, as JSON.parse does.
        m_slot = &(*m_open.back())[name];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    JsonTree& Root() { return m_root; }

private:
    template <typename V>
    JsonTree* Put(V&& value) {
        if (m_open.empty()) {
            m_root = JsonTree(std::forward<V>(value));
            return &m_root;
        }
        JsonTree& container = *m_open.back();
        if (container.is_array()) {
            container.get_ref<JsonTree::array_t&>().emplace_back(std::forward<V>(value));
            return &container.get_ref<JsonTree::array_t&>().back();
        }
        *m_slot = JsonTree(std::forward<V>(value));
        return m_slot;
    }

    bool Open(JsonTree&& container) {
        if (m_open.size() >= kMaxJsonDepth) {
            return false;
        }
        JsonTree* placed = Put(std::move(container));
        m_open.push_back(placed);
        return true;
    }

    bool Close() {
        m_open.pop_back();
        return true;
    }

    JsonTree m_root;
    std::vector<JsonTree*> m_open;
    JsonTree* m_slot = nullptr;
};

}  // namespace

std::optional<JsonTree> ParseJsonTree(std::string_view utf8) {
    try {
        TreeBuilder builder;
        if (!JsonTree::sax_parse(utf8.begin(), utf8.end(), &builder)) {
            return std::nullopt;
        }
        return std::move(builder.Root());
    } catch (...) {
        // Out of memory on a huge reply: the text is simply not taken.
        return std::nullopt;
    }
}

}  // namespace quillorn
