#pragma once

#include <QAbstractAnimation>
#include <QObject>

// The main view points at each of its animations while it runs, so that it
// can refuse, finish or restart work that would clash with it.

// Starts `animation`, which deletes itself when it stops, and clears `member`
// when it runs to its end, unless a newer animation has taken its place.
template <typename Animation>
void startTrackedAnimation(QObject *context, Animation *animation, Animation *&member)
{
    member = animation;
    QObject::connect(animation, &QAbstractAnimation::finished, context, [&member, animation] {
        if (member == animation)
            member = nullptr;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Stops the animation `member` points at. Stopped midway it emits no
// `finished`, so the pointer is cleared here, before the stop.
template <typename Animation>
void stopTrackedAnimation(Animation *&member)
{
    if (!member)
        return;
    Animation *running = member;
    member = nullptr;
    running->stop();
}
