#include "engine/broad_phase.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
bool finite(const Box& b) {
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}
constexpr int kMaxCellsPerBox = 64;
}  // namespace

void BoxGrid::build(const std::vector<Box>& boxes, const std::vector<uint8_t>& filed) {
    const size_t n = boxes.size();
    aside_.clear();
    items_.clear();
    seen_.assign(n, 0);
    stamp_ = 0;
    // The grid spans the finite boxes; its cell is about twice their mean size, so that a
    // box covers a few cells and a cell holds a few boxes.
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY, size = 0;
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!filed[i] || !finite(boxes[i])) continue;
        const Box& q = boxes[i];
        l = std::min(l, q.left);
        t = std::min(t, q.top);
        r = std::max(r, q.right);
        b = std::max(b, q.bottom);
        size += (q.right - q.left) + (q.bottom - q.top);
        ++m;
    }
    cols_ = rows_ = 0;
    // Boxes spread wider than a double can measure are all kept aside.
    const bool measurable = m && std::isfinite(r - l) && std::isfinite(b - t) && std::isfinite(size);
    if (measurable) {
        cell_ = std::max(8.0, size / double(m));  // the mean of width plus height
        // No more cells than a few per box, however spread out the boxes are.
        const double cap = double(4 * m + 16);
        while (std::floor((r - l) / cell_ + 1) * std::floor((b - t) / cell_ + 1) > cap) cell_ *= 2;
        x0_ = l;
        y0_ = t;
        cols_ = int(std::floor((r - l) / cell_)) + 1;
        rows_ = int(std::floor((b - t) / cell_)) + 1;
    }
    start_.assign(size_t(cols_) * size_t(rows_) + 1, 0);
    c0_.assign(n, 0), c1_.assign(n, -1), r0_.assign(n, 0), r1_.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (!filed[i]) continue;
        const Box& q = boxes[i];
        if (!finite(q) || cols_ == 0) {
            aside_.push_back(uint32_t(i));
            continue;
        }
        const int c0 = std::clamp(int(std::floor((q.left - x0_) / cell_)), 0, cols_ - 1);
        const int c1 = std::clamp(int(std::floor((q.right - x0_) / cell_)), 0, cols_ - 1);
        const int r0 = std::clamp(int(std::floor((q.top - y0_) / cell_)), 0, rows_ - 1);
        const int r1 = std::clamp(int(std::floor((q.bottom - y0_) / cell_)), 0, rows_ - 1);
        // A box with its sides swapped (a negative size) spans the cells between them.
        const int ca = std::min(c0, c1), cb = std::max(c0, c1), ra = std::min(r0, r1), rb = std::max(r0, r1);
        if ((cb - ca + 1) * (rb - ra + 1) > kMaxCellsPerBox) {
            aside_.push_back(uint32_t(i));
            continue;
        }
        c0_[i] = ca, c1_[i] = cb, r0_[i] = ra, r1_[i] = rb;
        for (int y = ra; y <= rb; ++y)
            for (int x = ca; x <= cb; ++x) ++start_[size_t(y) * size_t(cols_) + size_t(x) + 1];
    }
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(start_.back());
    fill_.assign(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < n; ++i)  // in increasing order, so every cell's list is sorted
        for (int y = r0_[i]; y <= r1_[i]; ++y)
            for (int x = c0_[i]; x <= c1_[i]; ++x) items_[fill_[size_t(y) * size_t(cols_) + size_t(x)]++] = {boxes[i], uint32_t(i)};
}

void BoxGrid::query(const Box& q, std::vector<uint32_t>& out) {
    out.clear();
    if (++stamp_ == 0) {  // wrapped: forget every earlier query
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    out.insert(out.end(), aside_.begin(), aside_.end());
    for (uint32_t i : aside_) seen_[i] = stamp_;
    if (cols_ > 0) {
        if (!finite(q)) {
            // A box that is not finite may touch anything (the precise test decides).
            for (const Item& it : items_)
                if (seen_[it.index] != stamp_) seen_[it.index] = stamp_, out.push_back(it.index);
        } else {
            const double lo_x = std::min(q.left, q.right), hi_x = std::max(q.left, q.right);
            const double lo_y = std::min(q.top, q.bottom), hi_y = std::max(q.top, q.bottom);
            const double fx0 = std::floor((lo_x - x0_) / cell_), fx1 = std::floor((hi_x - x0_) / cell_);
            const double fy0 = std::floor((lo_y - y0_) / cell_), fy1 = std::floor((hi_y - y0_) / cell_);
            if (fx1 >= 0 && fy1 >= 0 && fx0 < cols_ && fy0 < rows_) {
                const int c0 = int(std::max(0.0, fx0)), c1 = int(std::min(double(cols_ - 1), fx1));
                const int r0 = int(std::max(0.0, fy0)), r1 = int(std::min(double(rows_ - 1), fy1));
                for (int y = r0; y <= r1; ++y)
                    for (int x = c0; x <= c1; ++x) {
                        const size_t c = size_t(y) * size_t(cols_) + size_t(x);
                        for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
                            // The pass's own box test, here where the boxes lie side by side.
                            const Box& b = items_[k].box;
                            if (q.right < b.left || b.right < q.left || q.bottom < b.top || b.bottom < q.top) continue;
                            const uint32_t i = items_[k].index;
                            if (seen_[i] == stamp_) continue;
                            seen_[i] = stamp_;
                            out.push_back(i);
                        }
                    }
            }
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace eng
