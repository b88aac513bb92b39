/*
 * Builds a do-nothing program to check that ol_db/Export.h compiles.
 */
#include "ol_db/Export.h"

int main() { return 0; }
