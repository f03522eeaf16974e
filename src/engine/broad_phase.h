// The collision pass's broad phase: the boxes of one kind's entities filed in a uniform grid,
// so that finding what a box may touch costs the cells it covers, not the whole kind.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/entity.h"

namespace eng {

class BoxGrid {
public:
    // Files boxes[i] for every i with filed[i] set. A box that is not finite or that would
    // cover too many cells is kept aside and offered to every query.
    void build(const std::vector<Box>& boxes, const std::vector<uint8_t>& filed);
    // The indices of the filed boxes that may touch q, each once, in increasing order: every
    // filed box that meets q, and boxes kept aside whether they meet it or not.
    void query(const Box& q, std::vector<uint32_t>& out);

private:
    double x0_ = 0, y0_ = 0, cell_ = 64;
    int cols_ = 0, rows_ = 0;
    struct Item {
        Box box;
        uint32_t index;
    };
    std::vector<uint32_t> start_;   // cols_ * rows_ + 1 offsets into items_
    std::vector<Item> items_;       // the boxes and their indices, cell by cell
    std::vector<uint32_t> aside_;   // boxes offered to every query, in increasing order
    std::vector<uint32_t> seen_;    // per box, the query that last took it
    uint32_t stamp_ = 0;
    std::vector<int> c0_, c1_, r0_, r1_;  // each filed box's cell range (scratch of build)
    std::vector<uint32_t> fill_;          // where each cell's next item goes (scratch of build)
};

}  // namespace eng
