ALTER TABLE PASSENTRIES ADD LASTUSED TIMESTAMP;
COMMIT;
CREATE OR ALTER VIEW PASSENTRYEDITVIEW AS select * from PASSENTRIES where (Status=0 and (ReadAccess=-1 or bin_and(ReadAccess,(select ReadAccessMask from Users where Name=USER))<>0)) or idEditor=(select idUser from Users where Name=USER) or (select FullAccess from Users where Name=USER)=1;
COMMIT;
CREATE OR ALTER VIEW PASSENTRYFULLVIEW (IDPASSENTRY,STATUS,CREATED,LASTCHANGED,SUBJECT,FIELDSDATA,SELPAGE,IDEDITOR,READACCESS,WRITEACCESS,FIELDSDATA2,TAGS,ICONINDEX,LASTUSED) AS
select P.idPassEntry,P.Status,P.Created,P.LastChanged,P.Subject,P.FieldsData,U.SelPage,P.idEditor,P.ReadAccess,P.WriteAccess,P.FieldsData2,P.Tags,P.IconIndex,P.LastUsed
from PASSENTRYEDITVIEW P left join PASSENTRYUSERDATAVIEW U on U.idPassEntry=P.idPassEntry;
COMMIT;
update DBParams set DBSubVersion=1;
