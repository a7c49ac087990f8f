/*
 * Owns the references in the order they were added. It sums their charged bytes, frees printer
 * memory by releasing the least recently used downloaded font, and releases every record at the
 * end.
 */
#include "fonts/GDownloadedFontList.h"

GDownloadedFontList::~GDownloadedFontList() {
    // The nodes' references are destroyed only after this body runs, so a record still held
    // elsewhere is already marked inactive by then.
    for (Node& node : nodes_)
        node.item->Deactivate();
}

DWORD GDownloadedFontList::TotalBytes() const {
    DWORD total = 0;
    for (const Node& node : nodes_)
        total += node.item->Bytes();
    return total;
}

void GDownloadedFontList::Add(const GDownloadedFontKey& key,
                              std::unique_ptr<GDownloadedFontRef> item) {
    nodes_.push_back(Node{key, std::move(item), GTextMetrics{}, KvCString(), GTextAngleBlock{}});
}

void GDownloadedFontList::Add(const GTextMetrics& metrics, const KvCString& name,
                              const GTextAngleBlock& angles,
                              std::unique_ptr<GDownloadedFontRef> item) {
    GDownloadedFontKey key;
    key.faceName = name;
    nodes_.push_back(Node{key, std::move(item), metrics, name, angles});
}

DWORD GDownloadedFontList::EvictOne() {
    GDownloadedFontRef* oldest = nullptr;
    for (const Node& node : nodes_) {
        GDownloadedFontRef* item = node.item.get();
        const LONG state = item->State();
        // Only records of state 2 or 3 with bytes charged can free memory. The strict comparison
        // keeps the first of equal stamps: stamps 5, 3, 3 pick the second node.
        if ((state != 2 && state != 3) || item->Bytes() == 0 || item->LastUse() == 0xFFFFFFFF)
            continue;
        if (!oldest || item->LastUse() < oldest->LastUse())
            oldest = item;
    }
    if (!oldest)
        return 0;
    const DWORD bytes = oldest->Bytes();
    oldest->Release();
    return bytes;
}

void GDownloadedFontList::ReleaseAll() {
    for (Node& node : nodes_)
        node.item->Release();
}
