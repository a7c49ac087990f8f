// Assigns an object to itself through a second name, as code that meets an alias does; the
// compiler's warning against writing `x = x` stays on everywhere else.
#pragma once

template <class T>
void assignToItself(T& object) {
    const T& same = object;
    object = same;
}
