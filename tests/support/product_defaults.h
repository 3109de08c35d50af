// Each product's parameter defaults as its users know them, kept here as a
// table and not read from the product, for the tests that see a fresh
// parameter block through the entry.
#pragma once

#include <cstdint>
#include <string>

struct ProductDefaults {
    const char* product;
    uint8_t flags[9];
    double values[26];
    double highestValue19;  // where the derivation clamps value 19 ('Dbat')
};

inline const ProductDefaults kDefaults[] = {
    {"glimra",
     {1, 1, 0, 1, 0, 1, 0, 1, 0},
     {40, 0.2, 1, 1, 1, 1, 0.3, 0, 1, 1, 1, 1, 4, 1, 1, 1, 1, 255, 0, 10, 1, 0, 0, 0, 0, 0},
     2550},
    {"halvane",
     {1, 1, 0, 1, 0, 1, 0, 0, 1},
     {40, 0.2, 1, 1, 1, 1, 0.3, 0, 1, 1, 1, 1, 0.2, 1, 1, 1, 1, 255, 0, 0.2, 1, 0, 0, 0, 0, 0},
     1000},
};

// The row of a product by its lower-case name.
inline const ProductDefaults& defaultsOf(const std::string& product) {
    return product == kDefaults[0].product ? kDefaults[0] : kDefaults[1];
}
