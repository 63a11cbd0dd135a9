// The deep copy of an item tree: names and values, without comments or
// extra attributes.
#pragma once

#include <memory>

namespace Orvanta {
class ContainerItem;
}

// A new tree with the source's name and a copy of every child in order;
// raw data gets a buffer of its own. Kinds the copy does not know are left
// out with a message. An empty source gives an empty result.
std::shared_ptr<Orvanta::ContainerItem> DuplicateContainer(const std::shared_ptr<Orvanta::ContainerItem>& source);
