/*
 * GProfileSection's destructor, defined out of line as the default.
 */
#include "winnt40/GProfileSection.h"

GProfileSection::~GProfileSection() = default;
