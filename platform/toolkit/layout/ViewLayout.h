#pragma once

#include "platform/toolkit/layout/Constraint.h"

#include <memory>
#include <vector>

namespace platform::layout {

class LayoutEngine;

// What constraint layout keeps on one view, made on first use: the
// constraints made for it, how firmly it keeps its intrinsic size, and, on
// the root of a tree that has constraints, that tree's engine.
class ViewLayout {
public:
    ViewLayout();
    ~ViewLayout();
    ViewLayout(const ViewLayout&) = delete;
    ViewLayout& operator=(const ViewLayout&) = delete;

    // Installed constraints whose first view is this one, oldest first.
    std::vector<std::shared_ptr<Constraint>> constraints;
    // Indexed by LayoutAxis.
    LayoutPriority hugging[2] = {kDefaultContentHugging, kDefaultContentHugging};
    LayoutPriority compressionResistance[2] = {kDefaultCompressionResistance, kDefaultCompressionResistance};
    std::unique_ptr<LayoutEngine> engine;
};

} // namespace platform::layout
