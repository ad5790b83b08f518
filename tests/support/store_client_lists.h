#pragma once
// Empties the store client's upload, sub-model upload, list and details state and forgets
// the chosen pictures (the store client outlives every test).

namespace zq::test {

void ResetStoreClientLists();

}  // namespace zq::test
