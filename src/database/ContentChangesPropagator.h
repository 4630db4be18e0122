#pragma once

// A stored object whose changes reach other objects of its entity: an Event
// object keeps the generated occurrences of its recurring series in step
// with every insert, update and delete. The sync engine's import and purge
// call it through this interface; Person objects do not propagate.

enum class ContentChangeKind { inserted, updated, deleted };

class ContentChangesPropagator {
public:
    virtual ~ContentChangesPropagator() = default;
    virtual void propagateChange(ContentChangeKind kind) = 0;
};
