/*
 * The base iterator gets its out-of-line destructor here, and the empty iterator never holds a
 * child.
 */
#include "persist/MChildIterator.h"

MChildIterator::~MChildIterator() = default;

MPersistentObject* MEmptyChildIterator::Current() { return nullptr; }

void MEmptyChildIterator::ReplaceCurrent(MPersistentObject*) {}

bool MEmptyChildIterator::Advance() { return false; }

void MEmptyChildIterator::Rewind() {}
