#include "PieceTable.h"

#include <algorithm>
#include <stdexcept>

namespace bytegrid {

// A node of a treap ordered by position in the document: each subtree knows its length, so a
// walk from the root finds any offset, and split and join keep the tree balanced at random.
struct PieceTable::Node {
    Piece piece;
    std::uint32_t priority = 0;
    std::int64_t total = 0; // the bytes of this subtree
    Link left;
    Link right;
};

PieceTable::PieceTable() = default;

PieceTable::PieceTable(std::int64_t fileSize) {
    if (fileSize > 0) {
        root_ = Make({PieceSource::File, 0, fileSize});
        count_ = 1;
    }
}

PieceTable::PieceTable(PieceTable&&) noexcept = default;
PieceTable& PieceTable::operator=(PieceTable&&) noexcept = default;

// Torn down without recursion: a degenerate tree must not exhaust the stack.
PieceTable::~PieceTable() {
    std::vector<Link> pending;
    if (root_)
        pending.push_back(std::move(root_));
    while (!pending.empty()) {
        Link node = std::move(pending.back());
        pending.pop_back();
        if (node->left)
            pending.push_back(std::move(node->left));
        if (node->right)
            pending.push_back(std::move(node->right));
    }
}

std::int64_t PieceTable::Size() const {
    return Length(root_);
}

std::size_t PieceTable::PieceCount() const {
    return count_;
}

std::int64_t PieceTable::Length(const Link& node) {
    return node ? node->total : 0;
}

void PieceTable::Update(Node& node) {
    node.total = Length(node.left) + node.piece.length + Length(node.right);
}

PieceTable::Link PieceTable::Make(const Piece& piece) {
    auto node = std::make_unique<Node>();
    node->piece = piece;
    node->priority = static_cast<std::uint32_t>(random_());
    node->total = piece.length;
    return node;
}

std::pair<PieceTable::Link, PieceTable::Link> PieceTable::Split(Link tree, std::int64_t offset) {
    if (!tree)
        return {};
    const std::int64_t leftLength = Length(tree->left);
    if (offset <= leftLength) {
        auto [before, after] = Split(std::move(tree->left), offset);
        tree->left = std::move(after);
        Update(*tree);
        return {std::move(before), std::move(tree)};
    }
    const std::int64_t inside = offset - leftLength;
    if (inside < tree->piece.length) {
        // The cut falls inside this piece: its tail becomes a node of its own, first of the
        // right part.
        auto tail = std::make_unique<Node>();
        tail->piece = {tree->piece.source, tree->piece.start + inside, tree->piece.length - inside};
        tail->priority = tree->priority;
        tail->right = std::move(tree->right);
        Update(*tail);
        tree->piece.length = inside;
        Update(*tree);
        ++count_;
        return {std::move(tree), std::move(tail)};
    }
    auto [before, after] = Split(std::move(tree->right), inside - tree->piece.length);
    tree->right = std::move(before);
    Update(*tree);
    return {std::move(tree), std::move(after)};
}

PieceTable::Link PieceTable::Join(Link left, Link right) {
    if (!left)
        return right;
    if (!right)
        return left;
    if (left->priority > right->priority) {
        left->right = Join(std::move(left->right), std::move(right));
        Update(*left);
        return left;
    }
    right->left = Join(std::move(left), std::move(right->left));
    Update(*right);
    return right;
}

namespace {

// The last piece of a subtree, to be extended in place.
template <typename NodePointer>
NodePointer Rightmost(NodePointer node) {
    while (node != nullptr && node->right)
        node = node->right.get();
    return node;
}

} // namespace

void PieceTable::Insert(std::int64_t offset, std::span<const Piece> pieces) {
    // Each piece joins the one before it where it continues it in the same source.
    if (offset < 0 || offset > Size())
        throw std::out_of_range("PieceTable::Insert");
    auto [before, after] = Split(std::move(root_), offset);
    for (const Piece& piece : pieces) {
        if (piece.length <= 0)
            continue;
        Node* end = Rightmost(before.get());
        if (end != nullptr && end->piece.source == piece.source &&
            end->piece.start + end->piece.length == piece.start) {
            // Grows the last piece; every total on the way down grows with it.
            for (Node* node = before.get(); node != nullptr; node = node->right.get())
                node->total += piece.length;
            end->piece.length += piece.length;
            continue;
        }
        before = Join(std::move(before), Make(piece));
        ++count_;
    }
    // A run put back where it was cut from joins the piece after it too.
    const Node* first = after.get();
    while (first != nullptr && first->left)
        first = first->left.get();
    Node* last = Rightmost(before.get());
    if (first != nullptr && last != nullptr && last->piece.source == first->piece.source &&
        last->piece.start + last->piece.length == first->piece.start) {
        const std::int64_t length = first->piece.length;
        auto [head, rest] = Split(std::move(after), length);
        PieceTable gone;
        gone.root_ = std::move(head);
        --count_;
        after = std::move(rest);
        for (Node* node = before.get(); node != nullptr; node = node->right.get())
            node->total += length;
        last->piece.length += length;
    }
    root_ = Join(std::move(before), std::move(after));
}

std::vector<Piece> PieceTable::Remove(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0 || offset + length > Size())
        throw std::out_of_range("PieceTable::Remove");
    auto [before, rest] = Split(std::move(root_), offset);
    auto [removed, after] = Split(std::move(rest), length);
    std::vector<Piece> pieces;
    Collect(removed.get(), 0, length, 0, pieces);
    count_ -= pieces.size(); // a node each
    PieceTable gone;
    gone.root_ = std::move(removed);
    root_ = Join(std::move(before), std::move(after));
    return pieces;
}

void PieceTable::Collect(const Node* node, std::int64_t from, std::int64_t to, std::int64_t base,
                         std::vector<Piece>& out) {
    // In order, visiting only subtrees that overlap [from, to); `base` is where the subtree
    // starts in the document.
    while (node != nullptr && from < to) {
        const std::int64_t pieceStart = base + Length(node->left);
        const std::int64_t pieceEnd = pieceStart + node->piece.length;
        if (from < pieceStart)
            Collect(node->left.get(), from, std::min(to, pieceStart), base, out);
        const std::int64_t cutFrom = std::max(from, pieceStart);
        const std::int64_t cutTo = std::min(to, pieceEnd);
        if (cutFrom < cutTo)
            out.push_back(
                {node->piece.source, node->piece.start + (cutFrom - pieceStart), cutTo - cutFrom});
        if (to <= pieceEnd)
            return;
        from = std::max(from, pieceEnd);
        base = pieceEnd;
        node = node->right.get();
    }
}

std::vector<Piece> PieceTable::Slice(std::int64_t offset, std::int64_t length) const {
    std::vector<Piece> pieces;
    if (offset < 0 || length <= 0)
        return pieces;
    Collect(root_.get(), offset, std::min(Size(), offset + length), 0, pieces);
    return pieces;
}

std::int64_t PieceTable::Read(std::int64_t offset, std::span<std::uint8_t> bytes,
                              const SourceReader& reader) const {
    std::int64_t done = 0;
    for (const Piece& piece : Slice(offset, static_cast<std::int64_t>(bytes.size()))) {
        reader(
            piece.source, piece.start,
            bytes.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(piece.length)));
        done += piece.length;
    }
    return done;
}

} // namespace bytegrid
