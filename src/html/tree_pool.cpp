/*
 * Hands out parser and tree pairs, reusing cleaned pairs held in one process-wide pool guarded by
 * a mutex, with at most max_kept_trees kept. take_tree pops the most recently returned pair or
 * builds a new one. return_tree cleans a pair and offers it back, and destroys it when the input
 * was too large or the pool is full. A pair taken and never returned is never destroyed.
 */
#include "html/tree_pool.h"

#include <mutex>
#include <new>
#include <vector>

namespace sornel::html {
namespace {

void destroy(ParserTree pair) {
  // The tree is destroyed before the parser it was initialized with, and null members are skipped.
  if (pair.tree != nullptr) myhtml_tree_destroy(pair.tree);
  if (pair.parser != nullptr) myhtml_destroy(pair.parser);
}

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (ParserTree pair : trees_) destroy(pair);
  }

  bool take(ParserTree& out) {
    std::lock_guard lock(mutex_);
    if (trees_.empty()) return false;
    // Last in, first out: the most recently returned pair is handed out first.
    out = trees_.back();
    trees_.pop_back();
    return true;
  }

  bool give(ParserTree pair) {
    std::lock_guard lock(mutex_);
    // When the pool is full the pair is refused, and the caller destroys it.
    if (trees_.size() >= max_kept_trees) return false;
    trees_.push_back(pair);
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<ParserTree> trees_;
};

Pool& pool() {
  static Pool instance;
  return instance;
}

}  // namespace

ParserTree take_tree() {
  ParserTree pair;
  if (pool().take(pair)) return pair;
  pair.parser = myhtml_create();
  if (pair.parser == nullptr) throw std::bad_alloc();
  // The threaded modes are slower for pages of our size, and a document must
  // not start threads of its own inside a worker task.
  if (myhtml_init(pair.parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
    // Each failure destroys everything created so far before throwing, so no half-built pair is
    // left behind.
    myhtml_destroy(pair.parser);
    throw std::bad_alloc();
  }
  pair.tree = myhtml_tree_create();
  if (pair.tree == nullptr || myhtml_tree_init(pair.tree, pair.parser) != MyHTML_STATUS_OK) {
    if (pair.tree != nullptr) myhtml_tree_destroy(pair.tree);
    myhtml_destroy(pair.parser);
    throw std::bad_alloc();
  }
  return pair;
}

void return_tree(ParserTree pair, std::size_t input_size) {
  if (pair.tree == nullptr) return;
  if (input_size <= max_kept_input) {
    // The tree is cleaned before it goes back, so the pool holds only clean trees, as take_tree
    // promises.
    myhtml_tree_clean(pair.tree);
    if (pool().give(pair)) return;
  }
  destroy(pair);
}

}  // namespace sornel::html
