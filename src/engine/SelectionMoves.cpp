/*
 * Picks which selected rows move one place up or down, skipping rows packed against the end they
 * move towards.
 */
#include "engine/SelectionMoves.h"

#include <algorithm>
#include <functional>

std::vector<int> SelectionMoves::rowsMovingUp (std::vector<int> rows)
{
    std::sort (rows.begin(), rows.end());
    std::vector<int> moving;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] > (int) i)
            moving.push_back (rows[i]);
    return moving;
}

std::vector<int> SelectionMoves::rowsMovingDown (std::vector<int> rows, int numRows)
{
    std::sort (rows.begin(), rows.end(), std::greater<int>());
    std::vector<int> moving;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k] < numRows - 1 - (int) k)
            moving.push_back (rows[k]);
    return moving;
}
