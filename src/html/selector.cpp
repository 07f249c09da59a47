#include "html/selector.h"

#include <modest/finder/finder.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <mycss/selectors/value.h>
#include <myhtml/tag.h>

#include <map>
#include <new>
#include <optional>
#include <unordered_set>

#include "html/access.h"
#include "text/ascii.h"

namespace sornel::html {

// The parsed selector lives in memory pools of its own CSS parser entry, so the
// entry is kept for as long as the selector.
struct Selector::Compiled {
  std::string text;
  mycss_t* css = nullptr;
  mycss_entry_t* entry = nullptr;
  mycss_selectors_list_t* list = nullptr;
  // One compound selector: the finder's own walk then yields document order.
  bool compound = false;
  // What an element must have to match the compound selector at all, so most
  // elements are turned away without asking the finder: any attribute (for an
  // id, class or attribute test), a tag name ("" for any).
  bool needs_attributes = false;
  std::string tag_name;
  // The parser's fixed id for tag_name when it is a known tag (no other tag of
  // any tree bears that name), else MyHTML_TAG__UNDEF.
  myhtml_tag_id_t known_tag = MyHTML_TAG__UNDEF;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    if (list != nullptr) mycss_selectors_list_destroy(mycss_entry_selectors(entry), list, true);
    if (entry != nullptr) mycss_entry_destroy(entry, true);
    if (css != nullptr) mycss_destroy(css, true);
  }
};

Selector::Selector(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Selector::Selector(Selector&&) noexcept = default;
Selector& Selector::operator=(Selector&&) noexcept = default;
Selector::~Selector() = default;

const std::string& Selector::text() const { return compiled_->text; }

namespace {

// NOTE: the finder passes the "i" flag of an attribute selector where it means
// "case-sensitive", so [role='main'] would match role="Main" and [x='v' i]
// would not match "V". Flipping the flag gives CSS's meaning. Selectors nested
// inside functional pseudo-classes keep the library's reading.
// The CSS parser lets some broken selectors through ("a[" gives an attribute
// selector without a name).
bool well_formed(const mycss_selectors_entry_t* entry) {
  for (; entry != nullptr; entry = entry->next) {
    if (entry->type == MyCSS_SELECTORS_TYPE_UNDEF) return false;
    const bool named = entry->key != nullptr && entry->key->data != nullptr && entry->key->length > 0;
    if ((entry->type == MyCSS_SELECTORS_TYPE_ELEMENT || entry->type == MyCSS_SELECTORS_TYPE_ID ||
         entry->type == MyCSS_SELECTORS_TYPE_CLASS || entry->type == MyCSS_SELECTORS_TYPE_ATTRIBUTE) &&
        !named) {
      return false;
    }
  }
  return true;
}

void correct_attribute_case(mycss_selectors_entry_t* entry) {
  for (; entry != nullptr; entry = entry->next) {
    if (entry->type != MyCSS_SELECTORS_TYPE_ATTRIBUTE || entry->value == nullptr) continue;
    auto* attribute = mycss_selector_value_attribute(entry->value);
    attribute->mod =
        (attribute->mod & MyCSS_SELECTORS_MOD_I) != 0 ? MyCSS_SELECTORS_MOD_UNDEF : MyCSS_SELECTORS_MOD_I;
  }
}

}  // namespace

Result<Selector> Selector::parse(std::string_view text) {
  auto compiled = std::make_unique<Compiled>();
  // The CSS parser takes blank text as a selector that matches nothing.
  if (text.find_first_not_of(" \t\n\r\f") == std::string_view::npos) {
    return fail("invalid selector: " + std::string(text));
  }
  compiled->text = std::string(text);
  compiled->css = mycss_create();
  if (compiled->css == nullptr || mycss_init(compiled->css) != MyCSS_STATUS_OK) throw std::bad_alloc();
  compiled->entry = mycss_entry_create();
  if (compiled->entry == nullptr || mycss_entry_init(compiled->css, compiled->entry) != MyCSS_STATUS_OK) {
    throw std::bad_alloc();
  }
  mystatus_t status = MyCSS_STATUS_OK;
  compiled->list = mycss_selectors_parse(mycss_entry_selectors(compiled->entry), MyENCODING_UTF_8,
                                         text.data(), text.size(), &status);
  const bool valid = compiled->list != nullptr && status == MyCSS_STATUS_OK &&
                     (compiled->list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD) == 0 &&
                     compiled->list->entries_list_length == 1;
  if (!valid || !well_formed(compiled->list->entries_list[0].entry)) {
    return fail("invalid selector: " + compiled->text);
  }
  correct_attribute_case(compiled->list->entries_list[0].entry);
  compiled->compound = true;
  for (auto* entry = compiled->list->entries_list[0].entry->next; entry != nullptr; entry = entry->next) {
    if (entry->combinator != MyCSS_SELECTORS_COMBINATOR_UNDEF) compiled->compound = false;
  }
  if (compiled->compound) {
    for (auto* entry = compiled->list->entries_list[0].entry; entry != nullptr; entry = entry->next) {
      if (entry->type == MyCSS_SELECTORS_TYPE_ID || entry->type == MyCSS_SELECTORS_TYPE_CLASS ||
          entry->type == MyCSS_SELECTORS_TYPE_ATTRIBUTE) {
        compiled->needs_attributes = true;
      }
      const std::string_view key = entry->key == nullptr || entry->key->data == nullptr
                                       ? std::string_view()
                                       : std::string_view(entry->key->data, entry->key->length);
      if (entry->type == MyCSS_SELECTORS_TYPE_ELEMENT && key != "*") compiled->tag_name = std::string(key);
    }
    if (!compiled->tag_name.empty()) {
      std::string lower = compiled->tag_name;
      for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      const myhtml_tag_context_t* known = myhtml_tag_static_search(lower.data(), lower.size());
      if (known != nullptr && known->id != MyHTML_TAG__UNDEF && known->id < MyHTML_TAG_LAST_ENTRY) {
        compiled->known_tag = known->id;
      }
    }
  }
  return Selector(std::move(compiled));
}

namespace {

modest_finder_t* shared_finder() {
  // The finder holds no state of its own: one serves every thread.
  static modest_finder_t* const finder = modest_finder_create_simple();
  return finder;
}

// Calls `visit` for `scope` and every element below it, in document order.
template <typename Visit>
void for_each_element(myhtml_tree_node_t* scope, Visit&& visit) {
  myhtml_tree_node_t* node = scope;
  while (node != nullptr) {
    if (is_element(node)) {
      if (!visit(node)) return;
    }
    if (node->child != nullptr) {
      node = node->child;
      continue;
    }
    while (node != scope && node->next == nullptr) node = node->parent;
    node = node == scope ? nullptr : node->next;
  }
}

}  // namespace

void match_selector(myhtml_tree_node_t* scope, const Selector& selector, bool first_only,
                    std::vector<Element>& out) {
  const Selector::Compiled& compiled = selector.compiled();
  // Only with a known tag: then no node the walk skips (one without a tag)
  // could have matched, and the result is the finder's.
  if (compiled.compound && compiled.known_tag != MyHTML_TAG__UNDEF) {
    // The finder would collect every match before the first is taken, and
    // test each node more slowly than a tag id compare.
    for_each_element(scope, [&](myhtml_tree_node_t* node) {
      if (!element_matches(node, selector)) return true;
      out.push_back(Access::element(node));
      return !first_only;
    });
    return;
  }
  myhtml_collection_t* found = nullptr;
  modest_finder_by_selectors_list(shared_finder(), scope, selector.compiled().list, &found);
  if (found == nullptr) return;
  struct CollectionOwner {
    myhtml_collection_t* collection;
    ~CollectionOwner() { myhtml_collection_destroy(collection); }
  } owner{found};
  if (found->length == 0) return;
  if (selector.compiled().compound || found->length == 1) {
    const size_t count = first_only ? 1 : found->length;
    for (size_t i = 0; i < count; ++i) out.push_back(Access::element(found->list[i]));
    return;
  }
  // The finder reports matches in the order it reached them, which for
  // combinators is not document order and may repeat a node: put them in order.
  std::unordered_set<myhtml_tree_node_t*> matched(found->list, found->list + found->length);
  for_each_element(scope, [&](myhtml_tree_node_t* node) {
    if (matched.count(node) == 0) return true;
    out.push_back(Access::element(node));
    matched.erase(node);
    return !first_only && !matched.empty();
  });
}

bool element_matches(myhtml_tree_node_t* node, const Selector& selector) {
  const Selector::Compiled& compiled = selector.compiled();
  if (!compiled.compound) {
    std::vector<Element> all;
    match_selector(node->tree->node_html, selector, false, all);
    for (const Element& element : all) {
      if (Access::node(element) == node) return true;
    }
    return false;
  }
  // The tag id is in the node itself; the attributes are one more load away.
  if (compiled.known_tag != MyHTML_TAG__UNDEF && node->tag_id != compiled.known_tag) return false;
  if (compiled.needs_attributes && (node->token == nullptr || node->token->attr_first == nullptr))
    return false;
  if (compiled.known_tag == MyHTML_TAG__UNDEF && !compiled.tag_name.empty()) {
    // The finder compares tag ids, looked up by name without case.
    std::size_t length = 0;
    const char* name = myhtml_tag_name_by_id(node->tree, node->tag_id, &length);
    if (name == nullptr ||
        !text::equals_ascii_case_insensitive(std::string_view(name, length), compiled.tag_name)) {
      return false;
    }
  }
  bool found = false;
  mycss_selectors_specificity_t specificity{};
  modest_finder_node_combinator_undef(shared_finder(), node, compiled.list,
                                      compiled.list->entries_list[0].entry, &specificity,
                                      modest_finder_callback_found_with_bool, &found);
  return found;
}

const Selector* cached_selector(std::string_view text) {
  // Prepared once per thread: the texts are fixed in code, so the table stays small.
  thread_local std::map<std::string, std::optional<Selector>, std::less<>> cache;
  auto it = cache.find(text);
  if (it == cache.end()) {
    if (cache.size() >= 256) cache.clear();
    Result<Selector> parsed = Selector::parse(text);
    std::optional<Selector> entry;
    if (parsed) entry.emplace(std::move(parsed).value());
    it = cache.emplace(std::string(text), std::move(entry)).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace sornel::html
