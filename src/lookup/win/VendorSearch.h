// The Search command: the two fields in, the matching vendor records into the result list.
#pragma once

// Empties the list, then shows the rows of the vendor query for the fields' texts.
// Any failure leaves the list short or empty and says nothing.
void RunVendorSearch();
