/*
 * Gives the abstract profile section its out-of-line virtual destructor.
 */
#include "winnt40/services/GProfileSection.h"

GProfileSection::~GProfileSection() = default;
