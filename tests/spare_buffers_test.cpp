/*
 * Tests SpareBuffers, a pool bounded by how many buffers it holds and by the largest capacity it
 * keeps. give_back stores vectors and take hands one out chosen by capacity. Each case refills a
 * fresh pool with capacities 1000, 10 and 100, so take's choice can be read from the capacity it
 * returns.
 */
#include "common/spare_buffers.hpp"

#include <gtest/gtest.h>

#include <vector>

using ostrel::SpareBuffers;

namespace {

std::vector<std::uint8_t> of_capacity(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(bytes);
    return buffer;
}

}  // namespace

TEST(SpareBuffers, HandsOutTheSmallestThatFitsElseTheLargest) {
    struct Case {
        std::size_t asked;
        std::size_t handed;  // capacity; 0 for a new empty buffer
    };
    // Asking 101 skips 10 and 100 and gets 1000. Asking 5000 finds nothing large enough and gets
    // the largest, 1000. Asking 0 gets the smallest, 10.
    const Case cases[] = {{50, 100}, {100, 100}, {101, 1000}, {5000, 1000}, {0, 10}};
    for (const auto& c : cases) {
        SpareBuffers spares(8, 1 << 20);
        for (std::size_t bytes : {1000u, 10u, 100u}) spares.give_back(of_capacity(bytes));
        EXPECT_EQ(spares.take(c.asked).capacity(), c.handed) << "asked " << c.asked;
        EXPECT_EQ(spares.held(), 2u);
    }
    SpareBuffers none(8, 1 << 20);
    EXPECT_EQ(none.take(10).capacity(), 0u);
}

TEST(SpareBuffers, KeepsTheirContentsAndHoldsNoMoreThanItsBounds) {
    SpareBuffers spares(2, 100);
    spares.give_back(std::vector<std::uint8_t>(40, 7));
    spares.give_back(of_capacity(101));  // larger than any kept buffer
    spares.give_back({});                 // nothing to keep
    EXPECT_EQ(spares.held(), 1u);
    spares.give_back(of_capacity(60));
    spares.give_back(of_capacity(50));  // one more than the count
    EXPECT_EQ(spares.held(), 2u);
    // The buffer of 40 sevens is the smallest held buffer with capacity of at least 30, which is
    // why it is the one handed back.
    EXPECT_EQ(spares.take(30), std::vector<std::uint8_t>(40, 7)) << "size and bytes as given back";
}
