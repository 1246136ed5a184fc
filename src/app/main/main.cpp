/*
 * Hands the arguments to AppDelegate::run, whose result becomes the exit status.
 */
#include "app/AppDelegate.h"

int main(int argc, char** argv)
{
    return AppDelegate::run(argc, argv);
}
