/*
 * Turns template text with `#` markers into token streams. A `Template` lexes its text once and
 * compiles the tokens into a tree of `TemplateNode`; each expansion then walks that tree with an
 * `Expander`, copying literal tokens under the requested span and filling holes by name from the
 * values passed in. A repetition runs its body once per list item, handing the item's index down
 * through the recursion. `QuoteValue` supplies the tokens for a hole, either from a stream it
 * holds or borrows, or by printing a syntax node on demand. The compiled nodes are not changed by
 * expansion, so one template can be expanded many times.
 */
#include "syntax/quote.h"

#include <optional>

#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"

namespace vkd::syntax {

// One step of a lexed template.
struct TemplateNode {
  enum class Kind : uint8_t { Token, Hole, Repeat, Group };
  Kind kind = Kind::Token;
  // Token: the tree to copy. Group: the group as lexed, used as is when the
  // group holds no holes and the expansion is at the call site.
  TokenTree token;
  bool has_holes = false;            // Group: anything to fill inside
  Delimiter delim = Delimiter::None;  // Group
  std::string name;                   // Hole
  std::vector<TemplateNode> children;  // Group contents, Repeat body
  std::optional<TokenTree> separator;  // Repeat
  std::vector<std::string> hole_names;  // Repeat: every hole used in the body
};

namespace {

// Appends each name once, in order of first use. It descends into groups and nested repetitions,
// so a list used only in an inner repetition also takes part in the outer one's length check.
void collect_hole_names(const std::vector<TemplateNode>& nodes, std::vector<std::string>& names) {
  for (const TemplateNode& n : nodes) {
    if (n.kind == TemplateNode::Kind::Hole) {
      bool seen = false;
      for (const std::string& s : names) seen |= s == n.name;
      if (!seen) names.push_back(n.name);
    } else {
      collect_hole_names(n.children, names);
    }
  }
}

// A repetition counts as a hole because it needs expanding too. Groups answer from their own
// `has_holes`, set when they were compiled, so nothing is walked twice.
bool any_holes(const std::vector<TemplateNode>& nodes) {
  for (const TemplateNode& n : nodes)
    if (n.kind != TemplateNode::Kind::Token && (n.kind != TemplateNode::Kind::Group || n.has_holes)) return true;
  return false;
}

TemplateNode token_node(TokenTree tree) {
  TemplateNode n;
  n.token = std::move(tree);
  return n;
}

std::vector<TemplateNode> compile(const TokenStream& ts) {
  std::vector<TemplateNode> nodes;
  nodes.reserve(ts.size());
  for (size_t i = 0; i < ts.size(); ++i) {
    const TokenTree& t = ts[i];
    const TokenTree* next = i + 1 < ts.size() ? &ts[i + 1] : nullptr;
    // A `#` followed by anything other than the three forms below, such as the bracket group in
    // `#[inline]`, falls through and is copied as an ordinary token.
    if (t.is_punct('#') && next) {
      if (next->is_ident()) {
        TemplateNode hole;
        hole.kind = TemplateNode::Kind::Hole;
        hole.name = std::string(next->text());
        nodes.push_back(std::move(hole));
        ++i;
        continue;
      }
      if (next->is_punct('#')) {  // `##`: one literal `#`
        nodes.push_back(token_node(*next));
        ++i;
        continue;
      }
      if (next->is_group() && next->delimiter() == Delimiter::Parenthesis) {
        TemplateNode rep;
        rep.kind = TemplateNode::Kind::Repeat;
        rep.children = compile(next->stream());
        size_t star = i + 2;
        // In `#(#a),*` the `,` is at `i + 2` and the `*` at `i + 3`. A `*` here is taken as the
        // end marker, so it cannot be a separator; a two-character separator such as `&&` aborts,
        // because its second token is not `*`.
        if (star < ts.size() && ts[star].is_punct() && !ts[star].is_punct('*')) {
          TokenTree sep = ts[star];
          // The separator may be lexed as joint with the `*` after it; left so, it would glue onto
          // the first token of the next pass.
          sep.set_spacing(Spacing::Alone);
          rep.separator = std::move(sep);
          ++star;
        }
        if (star >= ts.size() || !ts[star].is_punct('*'))
          abort_expansion("quote: a repetition `#(...)` must end with `*`, after at most one separator");
        collect_hole_names(rep.children, rep.hole_names);
        if (rep.hole_names.empty()) abort_expansion("quote: a repetition must use a hole");
        nodes.push_back(std::move(rep));
        // Leaves `i` on the `*`, so the loop's increment moves past the whole repetition.
        i = star;
        continue;
      }
    }
    if (t.is_group()) {
      TemplateNode g;
      g.kind = TemplateNode::Kind::Group;
      g.delim = t.delimiter();
      g.children = compile(t.stream());
      g.has_holes = any_holes(g.children);
      g.token = t;
      nodes.push_back(std::move(g));
      continue;
    }
    TokenTree copy = t;
    // A joint punct before a hole would glue onto whatever the hole holds.
    if (copy.is_punct() && next && next->is_punct('#') && i + 2 < ts.size() &&
        (ts[i + 2].is_ident() || (ts[i + 2].is_group() && ts[i + 2].delimiter() == Delimiter::Parenthesis)))
      copy.set_spacing(Spacing::Alone);
    nodes.push_back(token_node(std::move(copy)));
  }
  return nodes;
}

// A copy of `tree` with `span` on it and on everything inside.
TokenTree respanned(const TokenTree& tree, Span span) {
  if (!tree.is_group()) {
    TokenTree copy = tree;
    copy.set_span(span);
    return copy;
  }
  TokenStream inner;
  inner.reserve(tree.stream().size());
  for (const TokenTree& t : tree.stream()) inner.push(respanned(t, span));
  return TokenTree::group(tree.delimiter(), std::move(inner), span);
}

// Marks a walk that is outside every repetition, where a list hole has no item to pick.
constexpr size_t kNoIteration = static_cast<size_t>(-1);

// `std::initializer_list` does not own its elements, so an expander must not outlive the call that
// was given the holes.
class Expander {
 public:
  Expander(Span span, std::initializer_list<Hole> holes) : span_(span), holes_(holes) {}

  void run(const std::vector<TemplateNode>& nodes, size_t iteration, TokenStream& out) const {
    for (const TemplateNode& n : nodes) {
      switch (n.kind) {
        case TemplateNode::Kind::Token: {
          out.push(n.token);
          out[out.size() - 1].set_span(span_);
          break;
        }
        case TemplateNode::Kind::Group:
          if (!n.has_holes) {
            // The template was lexed with the call-site span, so at the call site the group can be
            // copied whole; any other span means rebuilding it token by token.
            out.push(span_.is_call_site() ? n.token : respanned(n.token, span_));
          } else {
            TokenStream inner;
            inner.reserve(n.children.size());
            // Passing `iteration` on lets a hole inside a group, as in `#({ #a })*`, pick the same
            // item as the rest of the body.
            run(n.children, iteration, inner);
            out.push(TokenTree::group(n.delim, std::move(inner), span_));
          }
          break;
        case TemplateNode::Kind::Hole: {
          const QuoteValue& v = find(n.name);
          // A value that is not a list is inserted whole, and inside a repetition it is inserted
          // again on every pass. `span_` is not applied to what fills a hole.
          if (!v.is_list()) {
            v.append_to(out);
          } else {
            if (iteration == kNoIteration) abort_expansion("quote: #" + n.name + " is a list, used outside a repetition");
            // The index is in range because `repeat` has already checked that all lists used in
            // its body have the same length.
            out.append(v.list()[iteration]);
          }
          break;
        }
        case TemplateNode::Kind::Repeat:
          repeat(n, out);
          break;
      }
    }
  }

 private:
  Span span_;
  std::initializer_list<Hole> holes_;

  const QuoteValue& find(std::string_view name) const {
    // The first hole with a matching name wins, and holes the template does not mention are
    // ignored.
    for (const Hole& h : holes_)
      if (h.name == name) return h.value;
    abort_expansion("quote: no value for #" + std::string(name));
  }

  // Takes the number of passes from the lists in the body. The optional keeps "no list at all",
  // which aborts, apart from an empty list, which gives zero passes and no output. The outer index
  // is not passed in, so a nested repetition walks its own lists from the start on each outer
  // pass.
  void repeat(const TemplateNode& n, TokenStream& out) const {
    std::optional<size_t> count;
    for (const std::string& name : n.hole_names) {
      const QuoteValue& v = find(name);
      if (!v.is_list()) continue;
      if (count && *count != v.list().size())
        abort_expansion("quote: the lists in one repetition differ in length (#" + name + ")");
      count = v.list().size();
    }
    if (!count) abort_expansion("quote: a repetition needs a list value");
    for (size_t k = 0; k < *count; ++k) {
      // Written before every pass but the first: three items give two separators and none
      // trailing.
      if (k > 0 && n.separator) {
        out.push(*n.separator);
        out[out.size() - 1].set_span(span_);
      }
      run(n.children, k, out);
    }
  }
};

}  // namespace

// The text becomes one string literal token; it is not lexed as code.
QuoteValue::QuoteValue(std::string_view text) { stream_.push(make_string_literal(text, Span::call_site())); }

QuoteValue::QuoteValue(Int n) { stream_.push(make_int_literal(n.value, n.suffix, Span::call_site())); }

// In a token stream `true` and `false` are identifiers, not literals.
QuoteValue::QuoteValue(bool b) { stream_.push(TokenTree::ident(b ? "true" : "false", Span::call_site())); }

void QuoteValue::append_to(TokenStream& out) const {
  if (borrowed_) {
    out.append(*borrowed_);
  } else if (node_ && stream_.empty()) {
    // Prints straight into `out` without filling `stream_`, so a node appended twice is printed
    // twice unless `stream()` has cached it.
    print_node_(node_, out);
  } else {
    out.append(stream_);
  }
}

const TokenStream& QuoteValue::stream() const {
  if (borrowed_) return *borrowed_;
  // The printed tokens are kept for later calls, so changes made to the node afterwards no longer
  // show in this value.
  if (node_ && stream_.empty()) print_node_(node_, stream_);
  return stream_;
}

Template::Template(std::string_view text) {
  Result<TokenStream> lexed = lex_with_span(text, Span::call_site());
  if (!lexed) abort_expansion("quote: malformed template: " + lexed.error().messages().front().text);
  nodes_ = compile(*lexed);
}

// Defined here because destroying the nodes needs the complete `TemplateNode` type.
Template::~Template() = default;

TokenStream Template::expand(Span span, std::initializer_list<Hole> holes) const {
  TokenStream out;
  expand_into(out, span, holes);
  return out;
}

void Template::expand_into(TokenStream& out, Span span, std::initializer_list<Hole> holes) const {
  // A hole filled with `out` itself reads it as it was before the call.
  for (const Hole& hole : holes) {
    if (hole.value.refers_to(out)) {
      // Expands into a fresh stream first, since appending to `out` while reading from it would
      // pick up tokens written by this same expansion. The recursion goes one level deep, as no
      // hole can refer to the new stream.
      out.append(expand(span, holes));
      return;
    }
  }
  // Reserving on every call would defeat the vector's growth when one
  // stream collects many expansions.
  if (out.empty()) out.reserve(nodes_.size());
  Expander(span, holes).run(nodes_, kNoIteration, out);
}

}  // namespace vkd::syntax
