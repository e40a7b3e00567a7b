#pragma once

#include <vector>

/** The toolbar's Move Up and Move Down over a selection of rows: which rows
    move, in the order they are moved. A row with only selected rows between
    it and the end it moves towards stays. */
struct SelectionMoves
{
    /** Ascending; a row moves when it is below row i for the i-th selected row. */
    static std::vector<int> rowsMovingUp (std::vector<int> selectedRows);

    /** From the lowest selected row upwards; numRows is the view's row count. */
    static std::vector<int> rowsMovingDown (std::vector<int> selectedRows, int numRows);
};
