/*
 * Classifies how two boxes lie to each other, clamps points into a box and empties boxes. Both
 * Relation methods first test the minimum and maximum corners strictly; only the 2D one then
 * checks for a gap between the boxes.
 */
#include "geometry/geometry_types.h"


namespace {

bool StrictlyInside(const CPoint2D& p, const CBoundBox2D& box) {
    return box.m_ptMin.x < p.x && p.x < box.m_ptMax.x && box.m_ptMin.y < p.y && p.y < box.m_ptMax.y;
}

bool StrictlyInside(const CPoint3D& p, const CBoundBox3D& box) {
    return box.m_ptMin.x < p.x && p.x < box.m_ptMax.x && box.m_ptMin.y < p.y && p.y < box.m_ptMax.y &&
           box.m_ptMin.z < p.z && p.z < box.m_ptMax.z;
}

// The corner tests shared by both box kinds; -1 when none of them holds.
int CornerRelation(bool a, bool b, bool c, bool d) {
    // a and b are the other box's two corners in this one, c and d the reverse. Exactly one corner
    // inside means the boundaries cross.
    if (a && b) return kBoxOtherInside;
    if (a != b) return kBoxOverlap;
    if (c && d) return kBoxThisInside;
    if (c != d) return kBoxOverlap;
    return -1;
}

}  // namespace

int CBoundBox2D::Relation(const CBoundBox2D& other) const {
    const int r = CornerRelation(StrictlyInside(other.m_ptMin, *this), StrictlyInside(other.m_ptMax, *this),
                                 StrictlyInside(m_ptMin, other), StrictlyInside(m_ptMax, other));
    if (r >= 0) return r;
    // Reached by crossing boxes too: x 0..10, y 4..6 against x 4..6, y 0..10 has no tested corner
    // inside, finds no gap and gives 3.
    if (other.m_ptMax.x < m_ptMin.x || other.m_ptMin.x > m_ptMax.x || other.m_ptMax.y < m_ptMin.y ||
        other.m_ptMin.y > m_ptMax.y) {
        return kBoxApart;
    }
    return kBoxOverlap;
}

bool CBoundBox2D::Clamp(CPoint2D& point) const {
    bool inside = true;
    // A point on the border stays and counts as inside. In a box of 0..10 per axis, (12, 5)
    // becomes (10, 5) and the result is false.
    if (point.x < m_ptMin.x) {
        point.x = m_ptMin.x;
        inside = false;
    }
    if (point.x > m_ptMax.x) {
        point.x = m_ptMax.x;
        inside = false;
    }
    if (point.y < m_ptMin.y) {
        point.y = m_ptMin.y;
        inside = false;
    }
    if (point.y > m_ptMax.y) {
        point.y = m_ptMax.y;
        inside = false;
    }
    return inside;
}

void CBoundBox2D::Reset() {
    // Only the coordinates go back; the corners' attributes keep their values.
    m_ptMin.x = m_ptMin.y = kEmptyBoxValue;
    m_ptMax.x = m_ptMax.y = -kEmptyBoxValue;
}

int CBoundBox3D::Relation(const CBoundBox3D& other) const {
    const int r = CornerRelation(StrictlyInside(other.m_ptMin, *this), StrictlyInside(other.m_ptMax, *this),
                                 StrictlyInside(m_ptMin, other), StrictlyInside(m_ptMax, other));
    // Equal boxes end here with 2, where the 2D version gives 3.
    return r >= 0 ? r : kBoxApart;
}

void CBoundBox3D::Reset() {
    m_ptMin.x = m_ptMin.y = m_ptMin.z = kEmptyBoxValue;
    m_ptMax.x = m_ptMax.y = m_ptMax.z = -kEmptyBoxValue;
}
