/* A menu in a box: the arrows move a highlight over the items, Enter picks one, Esc gives up. */
#ifndef MENU_H
#define MENU_H

struct menu {
    const char* title;
    const char* const* items;
    int count;
    int left, top; /* the box's top-left corner, in screen positions from 1 */
};

/* Draws the menu with the item `highlighted` lit and returns the item picked with Enter, or -1
 * for Esc or when no more keys can come. Up and Down move the highlight (round from one end to
 * the other), Home and End go to the first and last item. Leaves the window set to the box's
 * inside. */
int menu_run(const struct menu* menu, int highlighted);

#endif
