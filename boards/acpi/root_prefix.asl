// The declaration names its region through the root: 0x5C in front of the NameSeg.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "ROOTPFX ", 1)
{
    Scope (\_SB)
    {
        OperationRegion (\EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    }
}
